// Lays a writer tree out as GFF V3.2 blocks and produces them, either
// streamed through a GffWriteContext or as one finished file image.
#ifndef KESTRANE_GFF_GFF_SERIALIZER_H_
#define KESTRANE_GFF_GFF_SERIALIZER_H_

#include <cstdint>
#include <vector>

#include "gff/gff_format.h"
#include "gff/gff_write_context.h"
#include "gff/gff_writer.h"

// Record counts and byte sizes of the six blocks, in 64 bits.
struct GffBlockSizes {
  std::uint64_t StructCount = 0;
  std::uint64_t FieldCount = 0;
  std::uint64_t LabelCount = 0;
  std::uint64_t FieldDataCount = 0;
  std::uint64_t FieldIndiciesCount = 0;
  std::uint64_t ListIndiciesCount = 0;
};

// The header of a file with these blocks after the header: in the order
// labels, field data, field indices, structs, list indices, fields, or
// sequentialized: structs, fields, labels, field data, field indices, list
// indices. Throws "GFF file is too large." when an offset, a count or the
// file's size does not fit in 32 bits.
GFF_HEADER LayOutGffHeader(std::uint32_t file_type, const GffBlockSizes& sizes,
                           bool sequentialized);

class GffSerializer {
 public:
  // Numbers the nodes of |root| into |node_order| and numbers the labels;
  // throws "GFF file is too large.".
  GffSerializer(GffStructNode* root, std::vector<GffStructNode*>* node_order,
                std::uint32_t file_type);

  // The streamed algorithm: each block written once as it is produced, the
  // header last and, when sequentializing, the blocks read back and the
  // whole file rewritten in the conventional order.
  void WriteStreamed(GffWriteContext& context, bool sequentialize);
  // The same bytes the stream would end up holding, built in one buffer.
  std::vector<std::uint8_t> BuildImage(bool sequentialize);

  std::uint64_t file_size() const;

 private:
  enum BlockId { kLabels, kFieldData, kFieldIndices, kStructs, kListIndices, kFields };
  static constexpr BlockId kWriteOrder[6] = {kLabels,  kFieldData,   kFieldIndices,
                                             kStructs, kListIndices, kFields};

  void NumberNodes(GffStructNode* root);
  void AssignLabels();
  void CountBlocks();
  // Fills one block; must run in kWriteOrder, which is the order in which
  // the blocks assign the values that later ones use.
  void FillBlock(BlockId block, std::uint8_t* out);
  void FillFieldData(std::uint8_t* out);
  void FillFieldIndices(std::uint8_t* out);
  void FillStructs(std::uint8_t* out);
  void FillListIndices(std::uint8_t* out);
  void FillFields(std::uint8_t* out);
  std::uint64_t BlockSize(BlockId block) const;
  static std::uint32_t BlockOffset(const GFF_HEADER& header, BlockId block);

  std::vector<GffStructNode*>& nodes_;
  std::uint32_t file_type_;
  GffBlockSizes sizes_;
  static constexpr std::uint32_t kNoLabel = 0xFFFFFFFF;
  // LabelIndex by label table id; labels_ holds the label block.
  std::vector<std::uint32_t> label_index_;
  std::vector<std::uint8_t> labels_;
  GFF_HEADER streamed_{};
};

#endif  // KESTRANE_GFF_GFF_SERIALIZER_H_
