// The memory of one writer tree: its struct nodes, its field and list
// vectors, and value bytes that do not fit in their field. A tree holds one
// or more small blocks per record of its file, and the general allocator
// would round each up to a 32-byte chunk or more and take a call to give
// each back; here blocks of up to 16, 24, 32 and 48 bytes come from slabs of
// slots of exactly that size, and a freed slot serves the next block of its
// size. Larger blocks come from the heap. Everything goes back at once when
// the arena ends, with the tree that owns it. The general allocator in its
// place took a refresh of a 100,000-instance area 1.7 times the time (1.2
// times with mimalloc).
//
// One tree, one thread at a time: nothing here takes a lock.
#ifndef KESTRANE_GFF_GFF_ARENA_H_
#define KESTRANE_GFF_GFF_ARENA_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace kestrane {

class GffArena {
 public:
  GffArena() = default;
  // An arena whose first slab holds about |expected_bytes| (a tree's
  // estimate of what it will take), so that a small tree of many, as the
  // templates' copies are, takes one slab near its size.
  explicit GffArena(std::size_t expected_bytes);
  GffArena(const GffArena&) = delete;
  GffArena& operator=(const GffArena&) = delete;

  // A block of |size| bytes, 8-byte aligned; throws std::bad_alloc.
  std::uint8_t* Allocate(std::size_t size) {
    if (size > kLargestSlot) return new std::uint8_t[size];
    FreeSlot*& head = free_[ClassOf(size)];
    if (FreeSlot* slot = head) {
      head = slot->next;
      return reinterpret_cast<std::uint8_t*>(slot);
    }
    return AllocateFromSlab(ClassOf(size));
  }
  // Gives back a block this arena's Allocate returned for |size| (or for
  // any size of the same slot).
  void Free(std::uint8_t* block, std::size_t size) {
    if (size > kLargestSlot) {
      delete[] block;
      return;
    }
    FreeSlot*& head = free_[ClassOf(size)];
    FreeSlot* slot = reinterpret_cast<FreeSlot*>(block);
    slot->next = head;
    head = slot;
  }
  // Gives back a block whose arena is not at hand: a large one goes to the
  // heap, a slot stays unused until the arena ends.
  static void FreeWithoutArena(std::uint8_t* block, std::size_t size) {
    if (size > kLargestSlot) delete[] block;
  }

  static constexpr std::size_t kLargestSlot = 48;

 private:
  static constexpr std::size_t kClasses = 4;
  static constexpr std::size_t kSlotSizes[kClasses] = {16, 24, 32, kLargestSlot};
  // The class of each size up to kLargestSlot, by its count of 8-byte words.
  static constexpr std::uint8_t kClassOfWords[kLargestSlot / 8 + 1] = {0, 0, 0, 1, 2, 3, 3};
  // Slabs grow from the first size to the last by doubling, so that the
  // tree of a small template costs little and that of a large area few
  // calls.
  static constexpr std::size_t kFirstSlabSize = 1024;
  static constexpr std::size_t kSmallestSlabSize = 256;
  static constexpr std::size_t kLargestSlabSize = 256 * 1024;

  struct FreeSlot {
    FreeSlot* next;
  };

  // |size| at most kLargestSlot.
  static int ClassOf(std::size_t size) { return kClassOfWords[(size + 7) / 8]; }
  std::uint8_t* AllocateFromSlab(int size_class);

  FreeSlot* free_[kClasses] = {};
  std::uint8_t* next_ = nullptr;  // the unused part of the newest slab
  std::uint8_t* end_ = nullptr;
  std::size_t next_slab_size_ = kFirstSlabSize;
  std::vector<std::unique_ptr<std::uint8_t[]>> slabs_;
};

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_ARENA_H_
