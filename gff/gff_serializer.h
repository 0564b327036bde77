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

namespace kestrane {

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

// One block's share of an arena while the blocks of a file are produced
// side by side: what the window holds is written where it belongs in the
// file whenever the window fills, and the rest once all are produced.
class GffBlockWindow {
 public:
  GffBlockWindow() = default;
  // |size| bytes from |begin| for the block at |offset| of the file.
  GffBlockWindow(GffWriteContext* context, std::uint8_t* begin, std::size_t size,
                 std::uint64_t offset)
      : context_(context), begin_(begin), at_(begin), end_(begin + size), offset_(offset) {}

  void PutWord(std::uint32_t word) {
    if (end_ - at_ < 4) Spill();
    std::memcpy(at_, &word, 4);
    at_ += 4;
  }
  // A struct or field entry.
  void PutEntry(std::uint32_t first, std::uint32_t second, std::uint32_t third) {
    if (end_ - at_ < 12) Spill();
    std::memcpy(at_, &first, 4);
    std::memcpy(at_ + 4, &second, 4);
    std::memcpy(at_ + 8, &third, 4);
    at_ += 12;
  }
  void Put(const void* bytes, std::size_t count) {
    if (static_cast<std::size_t>(end_ - at_) >= count) {
      // An empty value may have no bytes to point at.
      if (count != 0) std::memcpy(at_, bytes, count);
      at_ += count;
      return;
    }
    PutSpilling(bytes, count);
  }
  // Writes what the window holds and empties it.
  void Spill();

  // What the window holds, not written yet, and where in the file it goes.
  const std::uint8_t* held() const { return begin_; }
  std::size_t held_size() const { return static_cast<std::size_t>(at_ - begin_); }
  std::uint64_t offset() const { return offset_; }

 private:
  // Put, spilling the window as it fills.
  void PutSpilling(const void* bytes, std::size_t count);

  GffWriteContext* context_ = nullptr;
  std::uint8_t* begin_ = nullptr;
  std::uint8_t* at_ = nullptr;
  std::uint8_t* end_ = nullptr;
  std::uint64_t offset_ = 0;
};

// LabelIndex by label table id for the labels of one tree, found by
// indexing: a slot per id, in pages made as ids are met, so that a thread
// holds about 8 bytes per label its trees used (never per label of the
// process-wide table, which only grows). A slot counts only when it carries
// the current tree's stamp, so numbering a new tree clears nothing.
class GffLabelNumbers {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  // This thread's numbering if no serializer holds it, else a new one;
  // cleared. Give it back with Return when the tree is written.
  static std::unique_ptr<GffLabelNumbers> Take();
  static void Return(std::unique_ptr<GffLabelNumbers> numbers);

  // The numbering as it stands, to look up in a loop that keeps it in
  // registers; good until the next Add.
  class View {
   public:
    explicit View(const GffLabelNumbers& numbers)
        : pages_(numbers.pages_.data()),
          page_count_(numbers.pages_.size()),
          stamp_(numbers.stamp_) {}
    // The LabelIndex of |id|, or kNone.
    std::uint32_t Find(std::uint32_t id) const {
      const std::size_t page = id >> kPageBits;
      if (page >= page_count_ || !pages_[page]) return kNone;
      const std::uint64_t slot = pages_[page][id & kPageMask];
      return slot >> 32 == stamp_ ? static_cast<std::uint32_t>(slot) : kNone;
    }

    // The LabelIndex of the label |id| of a field of the numbered tree: it
    // has one, so its page and slot need no checks.
    std::uint32_t FindNumbered(std::uint32_t id) const {
      return static_cast<std::uint32_t>(pages_[id >> kPageBits][id & kPageMask]);
    }

   private:
    const std::unique_ptr<std::uint64_t[]>* pages_;
    std::size_t page_count_;
    std::uint64_t stamp_;
  };

  // Forgets every LabelIndex given.
  void Clear();
  std::uint32_t Find(std::uint32_t id) const { return View(*this).Find(id); }
  // Gives |id| the LabelIndex |index|; |id| must not have one yet.
  void Add(std::uint32_t id, std::uint32_t index);

 private:
  static constexpr unsigned kPageBits = 10;
  static constexpr std::uint32_t kPageMask = (1u << kPageBits) - 1;

  // stamp << 32 | index per slot; stamp 0 is never current.
  std::vector<std::unique_ptr<std::uint64_t[]>> pages_;
  std::uint64_t stamp_ = 0;
};

class GffSerializer {
 public:
  // Numbers the nodes of |root| into |node_order| and numbers the labels;
  // throws "GFF file is too large.".
  GffSerializer(GffStructNode* root, std::vector<GffStructNode*>* node_order,
                std::uint32_t file_type);
  ~GffSerializer();
  GffSerializer(const GffSerializer&) = delete;
  GffSerializer& operator=(const GffSerializer&) = delete;

  // The streamed algorithm: each block written once as it is produced, the
  // header last and, when sequentializing, the blocks read back and the
  // whole file rewritten in the conventional order.
  void WriteStreamed(GffWriteContext& context, bool sequentialize);
  // The same bytes the stream would end up holding, produced in one pass
  // over the tree into windows of at most |window_size| bytes per block
  // (which the entries' 12 should divide) and written where they belong; a
  // file whose blocks fit their windows goes out in one write.
  static constexpr std::size_t kWindowSize = 12 * 21845;  // just under 256 KiB
  void WriteFinished(GffWriteContext& context, bool sequentialize,
                     std::size_t window_size = kWindowSize);
  // The same bytes made at |destination|, which holds file_size() of them.
  void FinishInto(std::uint8_t* destination, bool sequentialize);

  std::uint64_t file_size() const;

 private:
  enum BlockId { kLabels, kFieldData, kFieldIndices, kStructs, kListIndices, kFields };
  static constexpr BlockId kWriteOrder[6] = {kLabels,  kFieldData,   kFieldIndices,
                                             kStructs, kListIndices, kFields};

  void NumberNodes(GffStructNode* root);
  void MeasureFields(const GffStructNode& node, std::vector<GffStructNode*>* children);
  // Produces one block; the blocks may be produced in any order.
  void FillBlock(BlockId block, GffChunkedOutput& out);
  void FillFieldData(GffChunkedOutput& out);
  void FillFieldIndices(GffChunkedOutput& out);
  void FillStructs(GffChunkedOutput& out);
  void FillListIndices(GffChunkedOutput& out);
  void FillFields(GffChunkedOutput& out);
  // Structs, fields, field data, field indices and list indices at once.
  void FillInOnePass(GffBlockWindow* windows);
  // WriteFinished in an arena of its own, or in |file| (file_size() bytes,
  // windows of whole blocks) where the bytes stay.
  void FinishInArena(GffWriteContext& context, bool sequentialize, std::size_t window_size,
                     std::uint8_t* file);
  std::uint64_t BlockSize(BlockId block) const;
  static std::uint32_t BlockOffset(const GFF_HEADER& header, BlockId block);

  std::vector<GffStructNode*>& nodes_;
  std::uint32_t file_type_;
  GffBlockSizes sizes_;
  // LabelIndex by label table id; labels_ holds the label block.
  std::unique_ptr<GffLabelNumbers> label_index_;
  std::vector<std::uint8_t> labels_;
  GFF_HEADER streamed_{};
};

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_SERIALIZER_H_
