// Lays a writer tree out as GFF V3.2 blocks and produces them, either
// streamed through a GffWriteContext or as one finished file image.
#ifndef KESTRANE_GFF_GFF_SERIALIZER_H_
#define KESTRANE_GFF_GFF_SERIALIZER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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

// Bytes on their way to a stream, gathered into chunks of a fixed size so
// that no record costs a write of its own and the file is never held whole.
class GffChunkedOutput {
 public:
  static constexpr std::size_t kChunkSize = 64 * 1024;

  explicit GffChunkedOutput(GffWriteContext& context);

  void Put(const void* bytes, std::size_t count);
  void PutWord(std::uint32_t word) {
    if (used_ + 4 > kChunkSize) Flush();
    std::memcpy(chunk_.get() + used_, &word, 4);
    used_ += 4;
  }
  // Writes what is gathered; the caller flushes before it moves on.
  void Flush();

 private:
  GffWriteContext& context_;
  std::unique_ptr<std::uint8_t[]> chunk_;
  std::size_t used_ = 0;
};

// LabelIndex by label table id for the labels of one tree. Open addressing
// sized by the tree's own labels: the process-wide table only grows, so an
// index sized to it would cost every write as much as all labels ever seen.
class GffLabelNumbers {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  void Clear();
  // The LabelIndex of |id|, or kNone.
  std::uint32_t Find(std::uint32_t id) const;
  // Gives |id| the LabelIndex |index|; |id| must not have one yet.
  void Add(std::uint32_t id, std::uint32_t index);

 private:
  static std::size_t Home(std::uint32_t id, std::size_t mask) {
    const std::uint64_t h = (std::uint64_t{id} + 1) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 29)) & mask;
  }
  void Grow();

  // (id + 1) << 32 | index per slot; 0 for an empty slot.
  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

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
  // The same bytes the stream would end up holding, written in file order
  // and in chunks to a fresh stream.
  void WriteFinished(GffWriteContext& context, bool sequentialize);

  std::uint64_t file_size() const;

 private:
  enum BlockId { kLabels, kFieldData, kFieldIndices, kStructs, kListIndices, kFields };
  static constexpr BlockId kWriteOrder[6] = {kLabels,  kFieldData,   kFieldIndices,
                                             kStructs, kListIndices, kFields};

  void NumberNodes(GffStructNode* root);
  void MeasureFields(const GffStructNode& node);
  // Produces one block; the blocks may be produced in any order.
  void FillBlock(BlockId block, GffChunkedOutput& out);
  void FillFieldData(GffChunkedOutput& out);
  void FillFieldIndices(GffChunkedOutput& out);
  void FillStructs(GffChunkedOutput& out);
  void FillListIndices(GffChunkedOutput& out);
  void FillFields(GffChunkedOutput& out);
  std::uint64_t BlockSize(BlockId block) const;
  static std::uint32_t BlockOffset(const GFF_HEADER& header, BlockId block);

  std::vector<GffStructNode*>& nodes_;
  std::uint32_t file_type_;
  GffBlockSizes sizes_;
  // LabelIndex by label table id; labels_ holds the label block.
  GffLabelNumbers label_index_;
  std::vector<std::uint8_t> labels_;
  GFF_HEADER streamed_{};
};

#endif  // KESTRANE_GFF_GFF_SERIALIZER_H_
