// Small heap blocks of writer trees: struct nodes, short field and list
// vectors, and value bytes that do not fit in their field. A tree holds one
// or more of them per record of its file, and the general allocator would
// round each up to a 32-byte chunk or more; here blocks of up to 16, 24, 32
// and 48 bytes (a node, a short value, a vector of two fields or of four
// list elements) come from slabs of slots of exactly that size. Freed slots
// are reused, not returned.
//
// Trees are built on several threads at once, so each thread keeps its own
// free slots and its own part of a slab; the shared lists are touched only
// to move a batch of slots between a thread and the rest, so that slots a
// thread frees in bulk (a tree it destroys) serve the others too. A thread
// that ends hands its free slots to the others; it must not use the pool
// from its own end-of-thread work after that.
#ifndef KESTRANE_GFF_GFF_BLOCK_POOL_H_
#define KESTRANE_GFF_GFF_BLOCK_POOL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class GffBlockPool {
 public:
  static GffBlockPool& Shared();

  // A block of |size| bytes, 8-byte aligned; throws std::bad_alloc.
  std::uint8_t* Allocate(std::size_t size);
  // Gives back a block Allocate returned, on any thread. |size| is the one
  // it was allocated for, or any other that rounds to the same slot: all
  // sizes above kLargestSlot are alike.
  void Free(std::uint8_t* block, std::size_t size);

  static constexpr std::size_t kLargestSlot = 48;

 private:
  static constexpr std::size_t kSlabSize = 64 * 1024;
  static constexpr std::size_t kClasses = 4;
  static constexpr std::size_t kSlotSizes[kClasses] = {16, 24, 32, kLargestSlot};
  // Slots moved between a thread and the shared lists at a time.
  static constexpr std::uint32_t kBatch = 256;

  // Free slots linked through their first word.
  struct FreeList {
    void* head = nullptr;
    std::uint32_t count = 0;
  };
  // A thread's free slots: the list it takes from and frees into, and one
  // whole batch beside it, so that a batch moves on without a walk along
  // the list.
  struct ThreadClass {
    FreeList free;
    FreeList full;
    std::uint8_t* next = nullptr;  // the thread's part of a slab
    std::uint8_t* end = nullptr;
  };
  struct ThreadCache {
    ThreadClass classes[kClasses];
  };

  GffBlockPool() = default;
  static int ClassOf(std::size_t size);
  static ThreadCache& Cache();
  static ThreadCache* NewCache();
  static void EndThread(void* cache);

  std::uint8_t* Refill(int size_class, ThreadClass* local);
  void GiveBack(int size_class, FreeList batch);

  std::mutex mutex_;
  std::vector<FreeList> batches_[kClasses];
  std::vector<std::unique_ptr<std::uint8_t[]>> slabs_;
};

#endif  // KESTRANE_GFF_GFF_BLOCK_POOL_H_
