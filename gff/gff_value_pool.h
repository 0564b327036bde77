// Heap blocks for the value bytes of writer fields that do not fit in the
// field. Most of them are short (resource names, tags, empty localized
// strings), and the general allocator would round each up to a 32-byte
// chunk or more; here blocks of up to 16 and up to 32 bytes come from slabs
// of slots of exactly that size. Freed slots are reused, not returned.
#ifndef KESTRANE_GFF_GFF_VALUE_POOL_H_
#define KESTRANE_GFF_GFF_VALUE_POOL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class GffValuePool {
 public:
  static GffValuePool& Shared();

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

  GffValuePool();
  SizeClass* ClassOf(std::size_t size);

  std::mutex mutex_;
  SizeClass classes_[2];
  std::vector<std::unique_ptr<std::uint8_t[]>> slabs_;
};

#endif  // KESTRANE_GFF_GFF_VALUE_POOL_H_
