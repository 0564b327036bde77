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
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrane {

class GffBlockPool {
 public:
  static GffBlockPool& Shared() {
    static GffBlockPool* pool = new GffBlockPool;  // lives as long as the process
    return *pool;
  }

  // A block of |size| bytes, 8-byte aligned; throws std::bad_alloc. A tree
  // takes and gives back a block or more per record of its file, so a slot
  // the thread holds goes without a call.
  std::uint8_t* Allocate(std::size_t size) {
    if (size > kLargestSlot) return new std::uint8_t[size];
    const int size_class = ClassOf(size);
    ThreadCache* cache = cache_;
    if (cache != nullptr) {
      ThreadClass& local = cache->classes[size_class];
      if (void* block = local.free.head) {
        local.free.head = NextOf(block);
        --local.free.count;
        // Freed slots lie all over the slabs: the next one is fetched early.
        __builtin_prefetch(local.free.head);
        return static_cast<std::uint8_t*>(block);
      }
    }
    return AllocateSlow(size_class);
  }
  // Gives back a block Allocate returned, on any thread. |size| is the one
  // it was allocated for, or any other that rounds to the same slot: all
  // sizes above kLargestSlot are alike.
  void Free(std::uint8_t* block, std::size_t size) {
    if (size > kLargestSlot) {
      delete[] block;
      return;
    }
    const int size_class = ClassOf(size);
    ThreadCache* cache = cache_;
    if (cache != nullptr) {
      ThreadClass& local = cache->classes[size_class];
      if (local.free.count + 1 < kBatch) {
        SetNext(block, local.free.head);
        local.free.head = block;
        ++local.free.count;
        return;
      }
    }
    FreeSlow(block, size_class);
  }

  static constexpr std::size_t kLargestSlot = 48;

 private:
  static constexpr std::size_t kSlabSize = 64 * 1024;
  static constexpr std::size_t kClasses = 4;
  static constexpr std::size_t kSlotSizes[kClasses] = {16, 24, 32, kLargestSlot};
  // The class of each size up to kLargestSlot, by its count of 8-byte words.
  static constexpr std::uint8_t kClassOfWords[kLargestSlot / 8 + 1] = {0, 0, 0, 1, 2, 3, 3};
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
  // |size| at most kLargestSlot.
  static int ClassOf(std::size_t size) { return kClassOfWords[(size + 7) / 8]; }
  static void* NextOf(void* block) {
    void* next;
    std::memcpy(&next, block, sizeof(next));
    return next;
  }
  static void SetNext(void* block, void* next) { std::memcpy(block, &next, sizeof(next)); }
  static ThreadCache& Cache();
  static ThreadCache* NewCache();
  static void EndThread(void* cache);

  std::uint8_t* AllocateSlow(int size_class);
  void FreeSlow(std::uint8_t* block, int size_class);
  std::uint8_t* Refill(int size_class, ThreadClass* local);
  void GiveBack(int size_class, FreeList batch);

  // The calling thread's cache once it has one. Not a thread_local object
  // with a destructor: under mingw-w64 such a destructor runs on storage
  // already freed, and would share free lists headed by whatever the heap
  // wrote there.
  // Defined here with its constant start, so that other files read it
  // directly rather than through a call that would first initialize it.
  static inline constinit thread_local ThreadCache* cache_ = nullptr;

  std::mutex mutex_;
  std::vector<FreeList> batches_[kClasses];
  std::vector<std::unique_ptr<std::uint8_t[]>> slabs_;
};

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_BLOCK_POOL_H_
