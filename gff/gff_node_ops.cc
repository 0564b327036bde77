#include "gff/gff_node_ops.h"

#include <stdexcept>

#include "common/exception.h"
#include "gff/gff_label.h"

namespace kestrane {

namespace {

std::size_t CheckedPosition(const GffStructNode& node, std::size_t at, std::uint32_t type,
                            bool* created) {
  if (node.fields[at].Type() != type) {
    throw RuntimeError("Type mismatch when updating GFF field.");
  }
  *created = false;
  return at;
}

std::size_t Append(GffStructNode* node, std::uint32_t type, std::uint32_t label_id, bool* created) {
  node->fields.emplace_back(node->arena(), type, label_id);
  *created = true;
  return node->fields.size() - 1;
}

}  // namespace

// Labels are stored as their first 16 characters, zero padded, so two
// labels have the same text exactly when they have the same id.
std::ptrdiff_t FindNodeLabel(const GffStructNode& node, std::uint32_t label_id) {
  const GffCompactVector<GffFieldNode>& fields = node.fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].LabelId() == label_id) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

std::ptrdiff_t FindNodeField(const GffLabelTable& labels, const GffStructNode& node,
                             const char* name, std::size_t length) {
  if (length > 16) return -1;
  char key[16];
  GffLabelBytes(name, length, key);
  std::uint32_t label_id;
  if (!labels.Find(key, &label_id)) return -1;
  return FindNodeLabel(node, label_id);
}

std::size_t FindOrAddNodeField(GffLabelTable& labels, GffStructNode* node, std::uint32_t type,
                               const char* name, std::size_t length, bool* created) {
  const std::ptrdiff_t found = FindNodeField(labels, *node, name, length);
  if (found >= 0) return CheckedPosition(*node, static_cast<std::size_t>(found), type, created);
  char key[16];
  GffLabelBytes(name, length, key);
  return Append(node, type, labels.Intern(key), created);
}

void GffFieldFinder::Index() {
  first_ = std::make_unique<HashMap<std::uint32_t, std::size_t>>();
  first_->reserve(node_->fields.size() + 16);
  for (std::size_t i = 0; i < node_->fields.size(); ++i) {
    first_->try_emplace(node_->fields[i].LabelId(), i);
  }
}

std::size_t GffFieldFinder::FindOrAdd(std::uint32_t type, std::uint32_t label_id, bool* created) {
  if (!first_) {
    const std::ptrdiff_t found = FindNodeLabel(*node_, label_id);
    if (found >= 0) return CheckedPosition(*node_, static_cast<std::size_t>(found), type, created);
    return Append(node_, type, label_id, created);
  }
  auto found = first_->find(label_id);
  if (found != first_->end()) return CheckedPosition(*node_, found->second, type, created);
  const std::size_t at = Append(node_, type, label_id, created);
  first_->emplace(label_id, at);
  return at;
}

void GffFieldFinder::NoteAppendedIndexed() {
  const std::size_t at = node_->fields.size() - 1;
  // A repeated label keeps its earlier position here too.
  first_->try_emplace(node_->fields[at].LabelId(), at);
}

}  // namespace kestrane
