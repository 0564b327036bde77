// The top-level fields of a reader struct, each copied once into tree form
// as the field replacement would copy it, so that the replacement of many
// structs' fields from one template (GffWriterStruct::ReplaceFields) costs
// a copy of nodes per struct instead of a read of the file. Read-only once
// built: one set serves any number of threads at once.
#ifndef KESTRANE_GFF_GFF_TEMPLATE_FIELDS_H_
#define KESTRANE_GFF_GFF_TEMPLATE_FIELDS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/hash_map.h"
#include "gff/gff_reader.h"
#include "gff/gff_writer.h"

namespace kestrane {

class GffTemplateFields {
 public:
  // The copies of all the fields of |source|, or null when the label of
  // one cannot be read or one of them cannot be copied on its own: such a
  // source is replaced from its reader, which fails where it always has.
  // Their labels go into |labels|, the table of the trees they serve. The
  // copies live in |arena| when one is given (the tree's that takes them,
  // or one that many copies share), which must outlive them, else in one
  // of their own.
  static std::unique_ptr<GffTemplateFields> Build(const GffReaderStruct& source,
                                                  GffLabelTable& labels, GffArena* arena = nullptr);

  // The table that names the copies' labels.
  const GffLabelTable& labels() const { return *labels_; }
  std::size_t size() const { return copies_->fields.size(); }
  // The field as a copy from the reader appends it to an empty struct; its
  // label is the one the reader names.
  const GffFieldNode& Field(std::size_t index) const { return copies_->fields[index]; }
  // The field itself, for copies made for one struct; an empty field
  // stays in its place.
  GffFieldNode TakeField(std::size_t index) { return std::move(copies_->fields[index]); }

  static constexpr std::uint32_t kNoField = 0xFFFFFFFF;
  // Whether no two of the fields have the same label, as in most templates.
  bool LabelsDistinct() const { return distinct_; }
  // The index of the field labelled |label_id|, or kNoField; only for
  // fields whose labels are distinct.
  std::uint32_t IndexOf(std::uint32_t label_id) const {
    const auto found = index_of_label_.find(label_id);
    return found == index_of_label_.end() ? kNoField : found->second;
  }

 private:
  explicit GffTemplateFields(const GffLabelTable* labels) : labels_(labels) {}
  // Throws as the copies do; false when a label cannot be read or a copy
  // does not make one field.
  static bool CopyOneByOne(const GffReaderStruct& source, GffLabelTable& labels,
                           GffStructNode* copies);
  void IndexLabels();
  const GffLabelTable* labels_;
  std::unique_ptr<GffArena> own_arena_;  // ends after the copies
  SharedRef<GffStructNode> copies_;
  // The index of each field by its label, while the labels are distinct:
  // every refreshed instance looks its fields up here. Empty when the
  // labels repeat.
  HashMap<std::uint32_t, std::uint32_t> index_of_label_;
  bool distinct_ = false;
};

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_TEMPLATE_FIELDS_H_
