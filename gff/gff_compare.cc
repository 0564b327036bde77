#include "gff/gff_compare.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace kestrane {

namespace {

// Structs with more fields than this are matched through their sorted
// labels, so that large structs do not take quadratic time.
constexpr std::size_t kScanLimit = 16;

bool SameLabelSequence(const GffStructNode& a, const GffStructNode& b) {
  if (a.fields.size() != b.fields.size()) return false;
  for (std::size_t i = 0; i < a.fields.size(); ++i) {
    if (a.fields[i].LabelId() != b.fields[i].LabelId()) return false;
  }
  return true;
}

// The n-th old field of each label, for structs too large to scan: the
// old fields' (label, position) keys in order, and per label a count of
// those taken, kept at the label's first key. Four words a field, in
// three blocks, whatever the number of labels.
class LabelPartners {
 public:
  explicit LabelPartners(const GffCompactVector<GffFieldNode>& old_fields)
      : keys_(old_fields.size()), taken_(old_fields.size(), 0) {
    for (std::size_t i = 0; i < old_fields.size(); ++i) {
      keys_[i] = std::uint64_t{old_fields[i].LabelId()} << 32 | i;
    }
    std::sort(keys_.begin(), keys_.end());
  }
  // The position of the next old field labelled |label_id| not yet taken,
  // or -1.
  std::ptrdiff_t Take(std::uint32_t label_id) {
    const auto first = std::lower_bound(keys_.begin(), keys_.end(), std::uint64_t{label_id} << 32);
    const std::size_t start = static_cast<std::size_t>(first - keys_.begin());
    if (start == keys_.size()) return -1;  // a label after every old one
    const std::size_t at = start + taken_[start];
    if (at >= keys_.size() || keys_[at] >> 32 != label_id) return -1;
    ++taken_[start];
    return static_cast<std::ptrdiff_t>(keys_[at] & 0xFFFFFFFFu);
  }

 private:
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> taken_;
};

// Calls |pair|(old, new) for every field of |new_node| with its partner in
// |old_node| (or null), then for every old field without a partner with a
// null new field. Stops early when |pair| returns false; returns false then.
template <class Pair>
bool MatchFields(const GffStructNode& old_node, const GffStructNode& new_node, Pair pair) {
  const auto& old_fields = old_node.fields;
  const auto& new_fields = new_node.fields;
  if (SameLabelSequence(old_node, new_node)) {
    for (std::size_t i = 0; i < new_fields.size(); ++i) {
      if (!pair(&old_fields[i], &new_fields[i])) return false;
    }
    return true;
  }
  std::vector<bool> taken(old_fields.size(), false);
  const bool indexed = old_fields.size() > kScanLimit;
  std::optional<LabelPartners> partners;
  if (indexed) partners.emplace(old_fields);
  for (const GffFieldNode& field : new_fields) {
    const GffFieldNode* partner = nullptr;
    if (indexed) {
      const std::ptrdiff_t at = partners->Take(field.LabelId());
      if (at >= 0) {
        taken[static_cast<std::size_t>(at)] = true;
        partner = &old_fields[static_cast<std::size_t>(at)];
      }
    } else {
      for (std::size_t i = 0; i < old_fields.size(); ++i) {
        if (!taken[i] && old_fields[i].LabelId() == field.LabelId()) {
          taken[i] = true;
          partner = &old_fields[i];
          break;
        }
      }
    }
    if (!pair(partner, &field)) return false;
  }
  for (std::size_t i = 0; i < old_fields.size(); ++i) {
    if (!taken[i] && !pair(&old_fields[i], nullptr)) return false;
  }
  return true;
}

bool SameValueBytes(const GffFieldNode& a, const GffFieldNode& b) {
  return a.DataSize() == b.DataSize() &&
         (a.DataSize() == 0 || std::memcmp(a.Data(), b.Data(), a.DataSize()) == 0);
}

bool SameChild(const GffStructNode* a, const GffStructNode* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  return GffStructsEqual(*a, *b);
}

}  // namespace

bool GffFieldsEqual(const GffFieldNode& a, const GffFieldNode& b) {
  if (a.Type() != b.Type()) return false;
  if (a.Type() == kGffStruct) return SameChild(a.Struct(), b.Struct());
  if (a.Type() == kGffList) {
    const auto& a_list = a.List();
    const auto& b_list = b.List();
    if (a_list.size() != b_list.size()) return false;
    for (std::size_t i = 0; i < a_list.size(); ++i) {
      if (!SameChild(a_list[i].get(), b_list[i].get())) return false;
    }
    return true;
  }
  return SameValueBytes(a, b);
}

bool GffStructsEqual(const GffStructNode& a, const GffStructNode& b) {
  if (&a == &b) return true;
  if (a.type != b.type || a.fields.size() != b.fields.size()) return false;
  return MatchFields(a, b, [](const GffFieldNode* old_field, const GffFieldNode* new_field) {
    return old_field != nullptr && new_field != nullptr && GffFieldsEqual(*old_field, *new_field);
  });
}

void DiffStructFields(const GffStructNode& old_node, const GffStructNode& new_node,
                      std::vector<GffFieldDifference>* differences) {
  MatchFields(old_node, new_node,
              [differences](const GffFieldNode* old_field, const GffFieldNode* new_field) {
                if (old_field == nullptr || new_field == nullptr ||
                    !GffFieldsEqual(*old_field, *new_field)) {
                  differences->push_back(GffFieldDifference{old_field, new_field});
                }
                return true;
              });
}

SharedRef<GffStructNode> SnapshotStruct(const GffWriterStruct& current) {
  const GffStructNode* node = current.node();
  if (node == nullptr) return SharedRef<GffStructNode>();
  SharedRef<GffStructNode> snapshot = GffStructNode::New(node->arena(), node->type);
  snapshot->fields = node->fields.Copy(node->arena());
  return snapshot;
}

void DiffStructFields(const GffStructNode& old_node, const GffWriterStruct& current,
                      std::vector<GffFieldDifference>* differences) {
  if (const GffStructNode* node = current.node()) {
    DiffStructFields(old_node, *node, differences);
    return;
  }
  GffArena arena;
  DiffStructFields(old_node, *GffStructNode::New(arena), differences);
}

std::size_t CountChangedEntries(const GffFieldNode& old_field, const GffFieldNode& new_field) {
  if (old_field.Type() != new_field.Type()) return 1;
  if (old_field.Type() == kGffStruct) {
    const GffStructNode* a = old_field.Struct();
    const GffStructNode* b = new_field.Struct();
    if (a == nullptr || b == nullptr) return a == b ? 0 : 1;
    std::vector<GffFieldDifference> differences;
    DiffStructFields(*a, *b, &differences);
    return differences.size() + (a->type != b->type ? 1 : 0);
  }
  if (old_field.Type() == kGffList) {
    const auto& a = old_field.List();
    const auto& b = new_field.List();
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    std::size_t changed = (a.size() > b.size() ? a.size() : b.size()) - common;
    for (std::size_t i = 0; i < common; ++i) {
      if (!SameChild(a[i].get(), b[i].get())) ++changed;
    }
    return changed;
  }
  return SameValueBytes(old_field, new_field) ? 0 : 1;
}

}  // namespace kestrane
