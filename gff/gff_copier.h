// Deep copies of reader fields into a writer tree. One copier serves one
// top-level copy: it counts the child structs it enters and the fields it
// copies, since a valid file names each struct once and gives each field
// record to one struct, and a damaged one that names a struct or a field
// from several places would otherwise grow the copy exponentially or
// quadratically.
#ifndef KESTRANE_GFF_GFF_COPIER_H_
#define KESTRANE_GFF_GFF_COPIER_H_

#include <cstdint>
#include <vector>

#include "gff/gff_label_table.h"
#include "gff/gff_node_ops.h"
#include "gff/gff_reader.h"
#include "gff/gff_writer.h"

namespace kestrane {

class GffCopier {
 public:
  // The copies' labels go into |labels|, the destination tree's table.
  GffCopier(const GffReaderStruct& source, GffLabelTable& labels);

  // Append copies of the fields of |source| (all, or number |index|) to
  // |destination|, entering at most |depth| further struct levels. Throw
  // RuntimeError; fields appended before a failure stay. The copies
  // of single fields may share one copier (and its label cache).
  void CopyStruct(GffStructNode* destination, const GffReaderStruct& source, std::uint32_t depth);
  void CopyField(GffStructNode* destination, const GffReaderStruct& source, std::uint32_t index,
                 std::uint32_t depth);

 private:
  void CopyFieldEntry(GffFieldFinder& destination, const GffReaderStruct& source,
                      const GffFieldEntry& field, std::uint32_t depth);
  void CopyStructField(GffFieldFinder& destination, const GffReaderStruct& source,
                       const GffFieldEntry& field, std::uint32_t depth);
  void CopyListField(GffFieldFinder& destination, const GffReaderStruct& source,
                     const GffFieldEntry& field, std::uint32_t depth);
  void CopyValueField(GffFieldFinder& destination, const GffReaderStruct& source,
                      const GffFieldEntry& field);
  std::uint32_t LabelIdOf(GffReader* reader, std::uint32_t label_index);
  std::uint32_t InternLabel(GffReader* reader, std::uint32_t label_index);
  void InternLabelBlock(GffReader* reader);
  void EnterStruct();
  // Throws |what_failed| in the source's file.
  [[noreturn]] void Fail(const char* what_failed) const;

  GffLabelTable& labels_;
  const GffReader* source_;
  // GffFieldIndex runs of the structs being copied, innermost last.
  std::vector<std::uint32_t> index_runs_;
  // Label table ids of the reader's label records, all of them once the
  // copy meets its second label.
  std::vector<std::uint32_t> label_ids_;
  bool first_label_seen_ = false;
  std::uint64_t entered_ = 0;
  std::uint64_t limit_ = 0;
  std::uint64_t fields_copied_ = 0;
  std::uint64_t field_limit_ = 0;
};

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_COPIER_H_
