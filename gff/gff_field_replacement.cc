#include "gff/gff_field_replacement.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "common/exception.h"
#include "gff/gff_label.h"
#include "gff/gff_label_table.h"
#include "gff/gff_node_ops.h"

namespace kestrane {

namespace {

// Structs with this many fields find their fields through a hash map, as
// in the copy from a reader.
constexpr std::size_t kIndexedFieldCount = 128;

bool IsExcluded(const std::string& label, const std::vector<std::string>& excluded_labels) {
  for (const std::string& excluded : excluded_labels) {
    if (label == excluded) return true;
  }
  return false;
}

SharedRef<GffStructNode> CloneNode(GffArena& arena, const GffStructNode& node);

// A field with copies of all the nodes below it, so that a copy merging
// into it changes nothing that the struct still holds.
GffFieldNode CloneField(GffArena& arena, const GffFieldNode& field) {
  GffFieldNode copy = field.Copy(arena);  // copies the value bytes, shares the children
  if (copy.Type() == kGffStruct) {
    if (const GffStructNode* child = field.Struct()) {
      copy.SetStruct(arena, CloneNode(arena, *child));
    }
  } else if (copy.Type() == kGffList) {
    for (SharedRef<GffStructNode>& element : copy.List()) element = CloneNode(arena, *element);
  }
  return copy;
}

SharedRef<GffStructNode> CloneNode(GffArena& arena, const GffStructNode& node) {
  SharedRef<GffStructNode> copy = GffStructNode::New(arena, node.type);
  copy->fields.reserve(arena, node.fields.size());
  for (const GffFieldNode& field : node.fields) {
    copy->fields.push_back(arena, CloneField(arena, field));
  }
  return copy;
}

// A copy in |arena| of a field of a template's copies, node by node. The
// template is shared by threads: its nodes' counts are not touched.
GffFieldNode CopyOfField(GffArena& arena, const GffFieldNode& field);

SharedRef<GffStructNode> CopyOfNode(GffArena& arena, const GffStructNode& node) {
  SharedRef<GffStructNode> copy = GffStructNode::New(arena, node.type);
  copy->fields.reserve(arena, node.fields.size());
  for (const GffFieldNode& field : node.fields) {
    copy->fields.push_back(arena, CopyOfField(arena, field));
  }
  return copy;
}

GffFieldNode CopyOfField(GffArena& arena, const GffFieldNode& field) {
  if (field.Type() != kGffStruct && field.Type() != kGffList) return field.Copy(arena);
  GffFieldNode copy(field.Type(), field.LabelId());
  copy.SetFlags(field.Flags());
  if (const GffStructNode* child = field.Struct()) {
    copy.SetStruct(arena, CopyOfNode(arena, *child));
  }
  if (field.Type() == kGffList) {
    GffNodeList<GffStructNode>& list = copy.List();
    list.reserve(arena, field.List().size());
    for (const SharedRef<GffStructNode>& element : field.List()) {
      list.push_back(arena, CopyOfNode(arena, *element));
    }
  }
  return copy;
}

void MergeInto(GffStructNode* destination, const GffStructNode& source);

// What a copy of the reader field that |field| was made from does to the
// struct of |finder|: a value is appended; a Struct or List field merges
// into the struct's first field of its label (a clash if that is of another
// type) or is appended. Copies of copies: merging the merged copy of a
// struct is merging the struct.
void CopyInto(GffFieldFinder& finder, const GffFieldNode& field) {
  GffStructNode* destination = finder.node();
  GffArena& arena = destination->arena();
  bool created = false;
  if (field.Type() == kGffStruct) {
    const std::size_t at = finder.FindOrAdd(kGffStruct, field.LabelId(), &created);
    GffFieldNode& copy = destination->fields[at];
    const GffStructNode* child = field.Struct();
    if (copy.Struct() == nullptr) {
      copy.SetStruct(arena,
                     child != nullptr ? CopyOfNode(arena, *child) : GffStructNode::New(arena));
    } else if (child != nullptr) {
      MergeInto(copy.Struct(), *child);
    }
  } else if (field.Type() == kGffList) {
    const std::size_t at = finder.FindOrAdd(kGffList, field.LabelId(), &created);
    GffNodeList<GffStructNode>& list = destination->fields[at].List();
    ReserveMore(arena, &list, field.List().size());
    for (const SharedRef<GffStructNode>& element : field.List()) {
      list.push_back(arena, CopyOfNode(arena, *element));
    }
  } else {
    destination->fields.push_back(arena, field.Copy(arena));
    finder.NoteAppended();
  }
}

void MergeInto(GffStructNode* destination, const GffStructNode& source) {
  ReserveMore(destination->arena(), &destination->fields, source.fields.size());
  GffFieldFinder finder(destination, source.fields.size() >= kIndexedFieldCount);
  for (const GffFieldNode& field : source.fields) CopyInto(finder, field);
}

// What CopyInto appends to a struct that has no field of the label.
GffFieldNode AppendedCopy(GffArena& arena, const GffFieldNode& field) {
  if (field.Type() != kGffStruct && field.Type() != kGffList) return field.Copy(arena);
  GffFieldNode copy(field.Type(), field.LabelId());
  if (field.Type() == kGffStruct) {
    const GffStructNode* child = field.Struct();
    copy.SetStruct(arena, child != nullptr ? CopyOfNode(arena, *child) : GffStructNode::New(arena));
    return copy;
  }
  GffNodeList<GffStructNode>& list = copy.List();
  list.reserve(arena, field.List().size());
  for (const SharedRef<GffStructNode>& element : field.List()) {
    list.push_back(arena, CopyOfNode(arena, *element));
  }
  return copy;
}

// The ids of the excluded names that a label can be: a label text is at
// most 16 characters and holds no zero.
std::vector<std::uint32_t> ExcludedIds(const GffLabelTable& labels,
                                       const std::vector<std::string>& excluded_labels) {
  std::vector<std::uint32_t> excluded_ids;
  for (const std::string& excluded : excluded_labels) {
    if (excluded.size() > 16 || excluded.find('\0') != std::string::npos) continue;
    char bytes[16];
    GffLabelBytes(excluded.data(), excluded.size(), bytes);
    std::uint32_t label_id;
    if (labels.Find(bytes, &label_id)) excluded_ids.push_back(label_id);
  }
  return excluded_ids;
}

bool IsExcludedId(std::uint32_t label_id, const std::vector<std::uint32_t>& excluded_ids) {
  for (std::uint32_t id : excluded_ids) {
    if (id == label_id) return true;
  }
  return false;
}

// One flag per element, kept on the stack for the usual sizes.
class Flags {
 public:
  explicit Flags(std::size_t count) {
    if (count > sizeof(in_place_)) {
      on_heap_.assign(count, 0);
      flags_ = on_heap_.data();
    } else {
      std::memset(in_place_, 0, count);
    }
  }
  std::uint8_t& operator[](std::size_t i) { return flags_[i]; }

 private:
  std::uint8_t in_place_[512];
  std::vector<std::uint8_t> on_heap_;
  std::uint8_t* flags_ = in_place_;
};

}  // namespace

GffFieldReplacement::GffFieldReplacement(GffStructNode* node, GffLabelTable& labels)
    : node_(node), labels_(labels), own_count_(static_cast<std::uint32_t>(node->fields.size())) {}

// The struct's own fields by label, each label's in field order: one chain
// per label, the chains sorted by label id.
void GffFieldReplacement::IndexLabels() {
  next_.assign(own_count_, kNone);
  removed_.assign(own_count_, 0);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> by_label(own_count_);
  for (std::uint32_t slot = 0; slot < own_count_; ++slot) {
    by_label[slot] = {node_->fields[slot].LabelId(), slot};
  }
  std::sort(by_label.begin(), by_label.end());
  for (const auto& [label_id, slot] : by_label) {
    if (chains_.empty() || chains_.back().label_id != label_id) {
      chains_.push_back(Chain{label_id, slot, slot});
    } else {
      next_[chains_.back().tail] = slot;
      chains_.back().tail = slot;
    }
  }
}

GffFieldReplacement::Chain* GffFieldReplacement::FindChain(std::uint32_t label_id) {
  const auto found =
      std::lower_bound(chains_.begin(), chains_.end(), label_id,
                       [](const Chain& chain, std::uint32_t id) { return chain.label_id < id; });
  return found != chains_.end() && found->label_id == label_id ? &*found : nullptr;
}

void GffFieldReplacement::ReplaceFrom(const GffReaderStruct& source,
                                      const std::vector<std::string>& excluded_labels) {
  IndexLabels();
  GffCopier copier(source, labels_);
  const std::uint32_t count = source.GetFieldCount();
  std::string label;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!source.GetFieldName(i, &label)) {
      throw RuntimeError("GetFieldName failed on TemplateStruct.");
    }
    if (IsExcluded(label, excluded_labels)) continue;
    // A label the table does not know is one the struct cannot have.
    char bytes[16];
    GffLabelBytes(label.data(), label.size(), bytes);
    std::uint32_t label_id;
    if (!labels_.Find(bytes, &label_id)) continue;
    Chain* chain = FindChain(label_id);
    if (chain == nullptr) continue;
    ReplaceField(&copier, source, i, chain);
  }
}

void GffFieldReplacement::ReplaceFrom(const GffTemplateFields& source,
                                      const std::vector<std::string>& excluded_labels) {
  IndexLabels();
  const std::vector<std::uint32_t> excluded_ids = ExcludedIds(source.labels(), excluded_labels);
  for (std::size_t i = 0; i < source.size(); ++i) {
    const GffFieldNode& copy = source.Field(i);
    if (IsExcludedId(copy.LabelId(), excluded_ids)) continue;
    Chain* chain = FindChain(copy.LabelId());
    if (chain == nullptr) continue;
    ReplaceField(copy, chain);
  }
}

namespace {

// The field that AppendedCopy would make, taken from copies that serve
// no other struct and live in |arena|, the struct's.
GffFieldNode TakenCopy(GffArena& arena, GffTemplateFields* source, std::size_t index) {
  GffFieldNode field = source->TakeField(index);
  if (field.Type() == kGffStruct || field.Type() == kGffList) {
    field.SetFlags(0);
    if (field.Type() == kGffStruct && field.Struct() == nullptr) {
      field.SetStruct(arena, GffStructNode::New(arena));
    }
  }
  return field;
}

// With distinct labels on both sides, each copy's removal takes the
// struct's one field of the label and leaves none for the copy to merge
// into: the struct's other fields stay in their order, and the copies
// follow in theirs.
template <class Source, class CopyOf>
bool ExchangeFields(GffStructNode* node, Source& source,
                    const std::vector<std::string>& excluded_labels, CopyOf copy_of) {
  if (!source.LabelsDistinct()) return false;
  const std::vector<std::uint32_t> excluded_ids =
      excluded_labels.empty() ? std::vector<std::uint32_t>()
                              : ExcludedIds(source.labels(), excluded_labels);
  const std::size_t own_count = node->fields.size();
  Flags taken(source.size());
  Flags replaced(own_count);
  std::size_t matched = 0;
  for (std::size_t slot = 0; slot < own_count; ++slot) {
    const std::uint32_t label_id = node->fields[slot].LabelId();
    const std::uint32_t index = source.IndexOf(label_id);
    if (index == GffTemplateFields::kNoField || IsExcludedId(label_id, excluded_ids)) continue;
    if (taken[index] != 0) return false;
    taken[index] = 1;
    replaced[slot] = 1;
    ++matched;
  }
  if (matched == 0) return true;
  // The copies are made before the struct's fields move, so that a failed
  // copy leaves the struct as it was; moves cannot fail.
  GffArena& arena = node->arena();
  GffCompactVector<GffFieldNode> result;
  result.reserve(arena, own_count);
  const std::size_t kept = own_count - matched;
  for (std::size_t k = 0; k < kept; ++k) result.emplace_back(arena);
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (taken[i] != 0) result.push_back(arena, copy_of(arena, i));
  }
  std::size_t k = 0;
  for (std::size_t slot = 0; slot < own_count; ++slot) {
    if (replaced[slot] == 0) result[k++] = std::move(node->fields[slot]);
  }
  node->fields.swap(result);
  result.Release(arena);  // the replaced fields
  return true;
}

}  // namespace

bool GffFieldReplacement::Exchange(GffStructNode* node, const GffTemplateFields& source,
                                   const std::vector<std::string>& excluded_labels) {
  return ExchangeFields(node, source, excluded_labels, [&source](GffArena& arena, std::size_t i) {
    return AppendedCopy(arena, source.Field(i));
  });
}

bool GffFieldReplacement::ExchangeTaking(GffStructNode* node, GffTemplateFields* source,
                                         const std::vector<std::string>& excluded_labels) {
  return ExchangeFields(node, *source, excluded_labels, [source](GffArena& arena, std::size_t i) {
    return TakenCopy(arena, source, i);
  });
}

// The first field of the label goes, and the copy is appended at the end;
// a copied Struct or List merges into the next field of the label if one is
// left (and clashes with it if it is of another type), as the writer's own
// copy does.
void GffFieldReplacement::ReplaceField(GffCopier* copier, const GffReaderStruct& source,
                                       std::uint32_t index, Chain* chain) {
  std::uint32_t type = kGffByte;
  source.GetFieldType(index, &type);  // on failure the copy fails the same way
  const bool merges = BeginReplacement(type, chain);
  copier->CopyField(scratch_.get(), source, index, kGffCopyDepth);
  EndReplacement(merges, chain);
}

void GffFieldReplacement::ReplaceField(const GffFieldNode& copy, Chain* chain) {
  const bool merges = BeginReplacement(copy.Type(), chain);
  GffFieldFinder finder(scratch_.get(), false);
  CopyInto(finder, copy);
  EndReplacement(merges, chain);
}

bool GffFieldReplacement::BeginReplacement(std::uint32_t type, Chain* chain) {
  changed_ = true;
  if (chain->head != kNone) {
    removed_[chain->head] = 1;
    chain->head = next_[chain->head];
    if (chain->head == kNone) chain->tail = kNone;
  }
  if (!scratch_) scratch_ = GffStructNode::New(node_->arena());
  scratch_->fields.clear(node_->arena());
  return StageMergeTarget(type, *chain);
}

void GffFieldReplacement::EndReplacement(bool merges, Chain* chain) {
  if (!merges) {
    if (scratch_->fields.size() != 1) throw std::logic_error("GFF field copy did not append.");
    Append(std::move(scratch_->fields[0]), chain);
    return;
  }
  if (scratch_->fields.size() != 1) throw std::logic_error("GFF field copy did not merge.");
  const std::uint32_t slot = chain->head;
  if (slot < own_count_) {
    if (edited_of_.empty()) edited_of_.assign(own_count_, 0);
    if (edited_of_[slot] == 0) {
      edited_.push_back(GffFieldNode());
      edited_of_[slot] = static_cast<std::uint32_t>(edited_.size());
    }
  }
  Slot(slot) = std::move(scratch_->fields[0]);
}

bool GffFieldReplacement::StageMergeTarget(std::uint32_t type, const Chain& chain) {
  if ((type != kGffStruct && type != kGffList) || chain.head == kNone) return false;
  const std::uint32_t slot = chain.head;
  const bool own_untouched = slot < own_count_ && (edited_of_.empty() || edited_of_[slot] == 0);
  const GffFieldNode& target = own_untouched ? node_->fields[slot] : Slot(slot);
  GffArena& arena = node_->arena();
  if (target.Type() != type) {
    // The copy clashes with it: a field of its label and type is enough.
    scratch_->fields.emplace_back(arena, target.Type(), target.LabelId());
    return false;
  }
  if (!own_untouched) {
    scratch_->fields.push_back(arena, std::move(Slot(slot)));
  } else if (type == kGffStruct) {
    // A struct merge may reach into every node below it.
    scratch_->fields.push_back(arena, CloneField(arena, target));
  } else {
    // A list merge only appends elements: the old ones can be shared.
    scratch_->fields.push_back(arena, target.Copy(arena));
  }
  return true;
}

GffFieldNode& GffFieldReplacement::Slot(std::uint32_t slot) {
  if (slot >= own_count_) return appended_[slot - own_count_];
  return edited_[edited_of_[slot] - 1];
}

void GffFieldReplacement::Append(GffFieldNode field, Chain* chain) {
  const std::uint32_t slot = own_count_ + static_cast<std::uint32_t>(appended_.size());
  appended_.push_back(std::move(field));
  next_.push_back(kNone);
  removed_.push_back(0);
  if (chain->tail != kNone) {
    next_[chain->tail] = slot;
  } else {
    chain->head = slot;
  }
  chain->tail = slot;
}

void GffFieldReplacement::Finish() {
  if (!changed_) return;
  std::size_t kept = 0;
  for (std::uint8_t removed : removed_) kept += removed == 0;
  GffArena& arena = node_->arena();
  GffCompactVector<GffFieldNode> result;
  result.reserve(arena, kept);
  for (std::uint32_t slot = 0; slot < own_count_; ++slot) {
    if (removed_[slot] != 0) continue;
    const bool edited = !edited_of_.empty() && edited_of_[slot] != 0;
    result.push_back(arena, edited ? std::move(Slot(slot)) : std::move(node_->fields[slot]));
  }
  for (std::size_t k = 0; k < appended_.size(); ++k) {
    if (removed_[own_count_ + k] == 0) result.push_back(arena, std::move(appended_[k]));
  }
  node_->fields.swap(result);
  result.Release(arena);  // the removed fields
  for (GffFieldNode& field : appended_) field.Release(arena);
  for (GffFieldNode& field : edited_) field.Release(arena);
}

}  // namespace kestrane
