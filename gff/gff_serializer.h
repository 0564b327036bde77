// Lays a writer tree out as GFF V3.2 blocks and produces the file, in one
// pass over the tree, into memory or through a GffWriteContext.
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
  std::uint64_t struct_count = 0;
  std::uint64_t field_count = 0;
  std::uint64_t label_count = 0;
  std::uint64_t field_data_count = 0;
  std::uint64_t field_indices_count = 0;
  std::uint64_t list_indices_count = 0;
};

// The header of a file with these blocks after the header: in the order
// labels, field data, field indices, structs, list indices, fields, or
// sequentialized: structs, fields, labels, field data, field indices, list
// indices. Throws "GFF file is too large." when an offset, a count or the
// file's size does not fit in 32 bits.
GffHeader LayOutGffHeader(std::uint32_t file_type, const GffBlockSizes& sizes, bool sequentialized);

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

// LabelIndex by label table id for the labels of one tree: label ids are
// small numbers, but the table is shared and only grows, so the slots come
// in pages made as ids are met, not one per label of the table.
class GffLabelNumbers {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  // The LabelIndex of |id|, or kNone.
  std::uint32_t Find(std::uint32_t id) const {
    const std::size_t page = id >> kPageBits;
    if (page >= pages_.size() || !pages_[page]) return kNone;
    return pages_[page][id & kPageMask];
  }
  // Gives |id| the LabelIndex |index|.
  void Add(std::uint32_t id, std::uint32_t index);

  // The numbering as it stands, for a loop over the numbered tree's fields:
  // every label it meets has its LabelIndex, so the lookup needs no checks,
  // and the pages stay in a register while the loop writes bytes.
  class Numbered {
   public:
    explicit Numbered(const GffLabelNumbers& numbers) : pages_(numbers.pages_.data()) {}
    std::uint32_t operator()(std::uint32_t id) const {
      return pages_[id >> kPageBits][id & kPageMask];
    }

   private:
    const std::unique_ptr<std::uint32_t[]>* pages_;
  };

 private:
  static constexpr unsigned kPageBits = 10;
  static constexpr std::uint32_t kPageMask = (1u << kPageBits) - 1;

  std::vector<std::unique_ptr<std::uint32_t[]>> pages_;
};

class GffSerializer {
 public:
  // Numbers the nodes of |root| into |node_order| and numbers the labels,
  // which |labels| names; throws "GFF file is too large.".
  GffSerializer(GffStructNode* root, const GffLabelTable& labels,
                std::vector<GffStructNode*>* node_order, std::uint32_t file_type);
  GffSerializer(const GffSerializer&) = delete;
  GffSerializer& operator=(const GffSerializer&) = delete;

  // The file, produced in one pass over the tree into windows of at most
  // |window_size| bytes per block (which the entries' 12 should divide) and
  // written where they belong; a file whose blocks fit their windows goes
  // out in one write.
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
  // Structs, fields, field data, field indices and list indices at once.
  void FillInOnePass(GffBlockWindow* windows);
  // WriteFinished in an arena of its own, or in |file| (file_size() bytes,
  // windows of whole blocks) where the bytes stay.
  void FinishInArena(GffWriteContext& context, bool sequentialize, std::size_t window_size,
                     std::uint8_t* file);
  std::uint64_t BlockSize(BlockId block) const;
  static std::uint32_t BlockOffset(const GffHeader& header, BlockId block);

  const GffLabelTable& label_table_;
  std::vector<GffStructNode*>& nodes_;
  std::uint32_t file_type_;
  GffBlockSizes sizes_;
  // LabelIndex by label table id; labels_ holds the label block.
  GffLabelNumbers label_index_;
  std::vector<std::uint8_t> labels_;
  GffHeader conventional_{};
};

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_SERIALIZER_H_
