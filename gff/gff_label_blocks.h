// The label table ids of whole label blocks met before. A run reads
// thousands of templates of a few kinds, and the files of one kind mostly
// share their label block, so each such block has its labels tidied and
// interned once, not once per file. A block is kept from the second time
// it is met on, so that the files met once (each area's own) leave the
// places to the blocks that repeat. Blocks are kept until the process ends:
// at most a few hundred, of at most a few hundred labels each, so that odd
// files cannot make the table grow without bound.
//
// Blocks are looked up from several threads at once without a lock: a block
// is complete before the slot that names it is published, and stays.
#ifndef KESTRANE_GFF_GFF_LABEL_BLOCKS_H_
#define KESTRANE_GFF_GFF_LABEL_BLOCKS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrane {

class GffLabelBlocks {
 public:
  // The blocks every copy shares.
  static GffLabelBlocks& Shared();
  GffLabelBlocks() = default;
  GffLabelBlocks(const GffLabelBlocks&) = delete;
  GffLabelBlocks& operator=(const GffLabelBlocks&) = delete;

  // Replaces |ids| with the label table id of each of the |count| 16-byte
  // labels at |block|, as GffLabelTable::Intern gives it for the label
  // tidied; false, leaving |ids| as it was, for a block met for the first
  // time, one too large to keep and one met once the table is full.
  bool IdsOf(const std::uint8_t* block, std::uint32_t count, std::vector<std::uint32_t>* ids);

  static constexpr std::uint32_t kMostLabels = 512;
  static constexpr std::size_t kMostBlocks = 256;

 private:
  struct Block {
    std::uint64_t hash = 0;
    std::uint32_t count = 0;
    std::unique_ptr<std::uint8_t[]> bytes;
    std::unique_ptr<std::uint32_t[]> ids;
  };
  static constexpr std::size_t kSlots = 2 * kMostBlocks;
  // Blocks met once, by hash; a block met since may have taken the place.
  static constexpr std::size_t kMetOnce = 4096;

  const Block* Find(const std::uint8_t* block, std::uint32_t count, std::uint64_t hash) const;
  const Block* Add(const std::uint8_t* block, std::uint32_t count, std::uint64_t hash);

  std::atomic<const Block*> slots_[kSlots] = {};
  std::atomic<std::uint64_t> met_once_[kMetOnce] = {};
  std::mutex adding_;
  std::vector<std::unique_ptr<Block>> blocks_;
};

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_LABEL_BLOCKS_H_
