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
#include <vector>

#include "gff/gff_reader.h"
#include "gff/gff_writer.h"

namespace kestrane {

class GffTemplateFields {
 public:
  // The copies of all the fields of |source|, or null when the label of
  // one cannot be read or one of them cannot be copied on its own: such a
  // source is replaced from its reader, which fails where it always has.
  static std::unique_ptr<GffTemplateFields> Build(const GffReaderStruct& source);

  std::size_t size() const { return copies_->fields.size(); }
  // The field as a copy from the reader appends it to an empty struct; its
  // label is the one the reader names.
  const GffFieldNode& Field(std::size_t index) const { return copies_->fields[index]; }
  // The field itself, for copies made for one struct; an empty field
  // stays in its place.
  GffFieldNode TakeField(std::size_t index) { return std::move(copies_->fields[index]); }

  static constexpr std::uint32_t kNoField = 0xFFFFFFFF;
  // Whether no two of the fields have the same label, as in most templates.
  bool LabelsDistinct() const { return mask_ != 0; }
  // The index of the field labelled |label_id|, or kNoField; only for
  // fields whose labels are distinct.
  std::uint32_t IndexOf(std::uint32_t label_id) const {
    const std::size_t mask = mask_;
    for (std::size_t at = PlaceOf(label_id);; at = (at + 1) & mask) {
      const std::uint32_t place = Place(at);
      if (place == 0) return kNoField;
      if (Field(place - 1).LabelId() == label_id) return place - 1;
    }
  }

 private:
  GffTemplateFields() = default;
  // Throws as the copies do; false when a label cannot be read or a copy
  // does not make one field.
  static bool CopyOneByOne(const GffReaderStruct& source, GffStructNode* copies);
  void IndexLabels();
  // Label ids are small numbers given out in turn: a multiplicative hash,
  // read from its high bits, spreads them.
  std::size_t PlaceOf(std::uint32_t label_id) const {
    return static_cast<std::size_t>((label_id * std::uint64_t{0x9E3779B97F4A7C15u}) >> shift_);
  }
  std::uint32_t Place(std::size_t at) const {
    if (wide_) return places_[2 * at] | std::uint32_t{places_[2 * at + 1]} << 8;
    return places_[at];
  }

  SharedRef<GffStructNode> copies_;
  // Open addressing on label ids: a power of two of places, at most half
  // of them taken, each the index of a field + 1 or 0, in one byte (two for
  // 255 fields or more), as every template of a run keeps its own. Mask 0
  // when labels repeat or the fields are too many to number so.
  std::vector<std::uint8_t> places_;
  std::size_t mask_ = 0;
  std::uint32_t shift_ = 63;
  bool wide_ = false;
};

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_TEMPLATE_FIELDS_H_
