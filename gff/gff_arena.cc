#include "gff/gff_arena.h"

namespace kestrane {

GffArena::GffArena(std::size_t expected_bytes) {
  std::size_t size = (expected_bytes + 7) & ~std::size_t{7};
  if (size < kSmallestSlabSize) size = kSmallestSlabSize;
  if (size > kLargestSlabSize) size = kLargestSlabSize;
  next_slab_size_ = size;
}

// The newest slab's unused part, or a new slab; what is left of the old
// one is too small for the block and stays unused.
std::uint8_t* GffArena::AllocateFromSlab(int size_class) {
  const std::size_t size = kSlotSizes[size_class];
  if (static_cast<std::size_t>(end_ - next_) < size) {
    slabs_.emplace_back(new std::uint8_t[next_slab_size_]);
    next_ = slabs_.back().get();
    end_ = next_ + next_slab_size_;
    if (next_slab_size_ < kLargestSlabSize) next_slab_size_ *= 2;
  }
  std::uint8_t* block = next_;
  next_ += size;
  return block;
}

}  // namespace kestrane
