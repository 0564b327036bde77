// The replacement of a writer struct's fields by copies of the fields of
// the same labels from a reader struct, or from the copies made of them
// beforehand (GffWriterStruct::ReplaceFields), in one pass over both: the
// struct's labels are looked up by id in chains made once, a removal marks its
// field instead of shifting the rest, and the struct's field list is rebuilt
// once at the end.
#ifndef KESTRANE_GFF_GFF_FIELD_REPLACEMENT_H_
#define KESTRANE_GFF_GFF_FIELD_REPLACEMENT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "gff/gff_copier.h"
#include "gff/gff_reader.h"
#include "gff/gff_template_fields.h"
#include "gff/gff_writer.h"

namespace kestrane {

class GffFieldReplacement {
 public:
  // |node| is not changed before Finish; |labels| is its tree's table.
  GffFieldReplacement(GffStructNode* node, GffLabelTable& labels);

  // Replaces the fields of |source| in its order, skipping the excluded
  // labels and those the struct did not have at the start; throws as the
  // copies do.
  void ReplaceFrom(const GffReaderStruct& source, const std::vector<std::string>& excluded_labels);
  // The same from the copies of a source's fields: the same result, and the
  // same failure wherever the struct's fields clash with the copies.
  void ReplaceFrom(const GffTemplateFields& source,
                   const std::vector<std::string>& excluded_labels);
  // Puts the result in the struct's place.
  void Finish();

  // The replacement from copies when it is an exchange: the copies' labels
  // are distinct and the struct has at most one field of each. Returns
  // false, the struct unchanged, for any other struct. The struct's tree
  // and the copies share their label table.
  static bool Exchange(GffStructNode* node, const GffTemplateFields& source,
                       const std::vector<std::string>& excluded_labels);
  // The same, taking the copies it needs from |source|, which serves no
  // other struct; the fields of |source| it leaves are as they were.
  static bool ExchangeTaking(GffStructNode* node, GffTemplateFields* source,
                             const std::vector<std::string>& excluded_labels);

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  // The fields of one label still in the struct, first to last: the
  // struct's own (slots below its field count) before the appended copies.
  struct Chain {
    std::uint32_t label_id;
    std::uint32_t head;
    std::uint32_t tail;
  };

  void IndexLabels();
  Chain* FindChain(std::uint32_t label_id);
  void ReplaceField(GffCopier* copier, const GffReaderStruct& source, std::uint32_t index,
                    Chain* chain);
  void ReplaceField(const GffFieldNode& copy, Chain* chain);
  // The steps around a copy into |scratch_|: the label's first field goes
  // and the copy's destination is staged (true when the copy merges into a
  // field of the chain); then the copy takes its place.
  bool BeginReplacement(std::uint32_t type, Chain* chain);
  void EndReplacement(bool merges, Chain* chain);
  // The first remaining field of the chain, placed in |scratch_| in the form
  // a copy of a field of |type| may merge into; false if the copy cannot
  // merge into it (a value copy, or no field is left).
  bool StageMergeTarget(std::uint32_t type, const Chain& chain);
  GffFieldNode& Slot(std::uint32_t slot);
  void Append(GffFieldNode field, Chain* chain);

  GffStructNode* node_;
  GffLabelTable& labels_;
  std::uint32_t own_count_;
  std::vector<Chain> chains_;
  // Per slot: the next slot of the same label, and whether it was removed.
  std::vector<std::uint32_t> next_;
  std::vector<std::uint8_t> removed_;
  std::vector<GffFieldNode> appended_;
  // The struct's own fields that a copy merged into, as changed copies:
  // index into edited_ + 1 per own field, 0 while it is untouched.
  std::vector<std::uint32_t> edited_of_;
  std::vector<GffFieldNode> edited_;
  // The destination of each copy: empty, or the field it may merge into.
  SharedRef<GffStructNode> scratch_;
  bool changed_ = false;
};

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_FIELD_REPLACEMENT_H_
