#include "gff/gff_node_ops.h"

#include <cstring>
#include <stdexcept>

namespace {

std::size_t LabelTextLength(const char label[16]) {
  const void* zero = std::memchr(label, 0, 16);
  return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - label) : 16;
}

}  // namespace

std::ptrdiff_t FindNodeField(const GffStructNode& node, const char* name, std::size_t length) {
  if (length > 16) return -1;
  const std::vector<GffFieldNode>& fields = node.Fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const char* label = fields[i].Label;
    if (LabelTextLength(label) == length && std::memcmp(label, name, length) == 0) {
      return static_cast<std::ptrdiff_t>(i);
    }
  }
  return -1;
}

std::size_t FindOrAddNodeField(GffStructNode* node, std::uint32_t type, const char* name,
                               std::size_t length, bool* created) {
  const std::ptrdiff_t found = FindNodeField(*node, name, length);
  if (found >= 0) {
    if (node->Fields[found].Type != type) {
      throw std::runtime_error("Type mismatch when updating GFF field.");
    }
    *created = false;
    return static_cast<std::size_t>(found);
  }
  GffFieldNode& field = node->Fields.emplace_back();
  field.Type = type;
  std::memcpy(field.Label, name, length < 16 ? length : 16);
  *created = true;
  return node->Fields.size() - 1;
}

GffFieldFinder::GffFieldFinder(GffStructNode* node, bool indexed) : node_(node), indexed_(indexed) {
  if (!indexed_) return;
  first_.reserve(node_->Fields.size() + 16);
  for (std::size_t i = 0; i < node_->Fields.size(); ++i) {
    const char* label = node_->Fields[i].Label;
    first_.try_emplace(KeyOf(label, LabelTextLength(label)), i);
  }
}

GffFieldFinder::Key GffFieldFinder::KeyOf(const char* name, std::size_t length) {
  char bytes[16] = {};
  std::memcpy(bytes, name, length < 16 ? length : 16);
  Key key;
  std::memcpy(&key, bytes, sizeof(key));
  return key;
}

std::size_t GffFieldFinder::FindOrAdd(std::uint32_t type, const char* name, std::size_t length,
                                      bool* created) {
  if (!indexed_ || length > 16) return FindOrAddNodeField(node_, type, name, length, created);
  const Key key = KeyOf(name, length);
  auto found = first_.find(key);
  if (found != first_.end()) {
    if (node_->Fields[found->second].Type != type) {
      throw std::runtime_error("Type mismatch when updating GFF field.");
    }
    *created = false;
    return found->second;
  }
  GffFieldNode& field = node_->Fields.emplace_back();
  field.Type = type;
  std::memcpy(field.Label, name, length);
  *created = true;
  const std::size_t at = node_->Fields.size() - 1;
  first_.emplace(key, at);
  return at;
}

void GffFieldFinder::NoteAppended() {
  if (!indexed_) return;
  const std::size_t at = node_->Fields.size() - 1;
  const char* label = node_->Fields[at].Label;
  first_.try_emplace(KeyOf(label, LabelTextLength(label)), at);
}
