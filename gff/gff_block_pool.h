// Small heap blocks of writer trees: struct nodes, short field and list
// vectors, and value bytes that do not fit in their field. A tree holds one
// or more of them per record of its file, and the general allocator would
// round each up to a 32-byte chunk or more; here blocks of up to 16, 24 and
// 32 bytes come from slabs of slots of exactly that size. Freed slots are
// reused, not returned.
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
  // Gives back a block Allocate returned for the same |size|.
  void Free(std::uint8_t* block, std::size_t size);

 private:
  static constexpr std::size_t kSlabSize = 64 * 1024;

  struct SizeClass {
    std::size_t slot = 0;
    void* free = nullptr;  // the first free slot; each holds the next
    std::uint8_t* next = nullptr;
    std::uint8_t* end = nullptr;
  };

  GffBlockPool();
  SizeClass* ClassOf(std::size_t size);

  std::mutex mutex_;
  SizeClass classes_[3];
  std::vector<std::unique_ptr<std::uint8_t[]>> slabs_;
};

#endif  // KESTRANE_GFF_GFF_BLOCK_POOL_H_
