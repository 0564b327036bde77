#include "gff/gff_block_pool.h"

#include <cstring>

#include "platform/thread_end.h"

namespace kestrane {

GffBlockPool::ThreadCache& GffBlockPool::Cache() {
  if (cache_ == nullptr) cache_ = NewCache();
  return *cache_;
}

GffBlockPool::ThreadCache* GffBlockPool::NewCache() {
  static platform::ThreadEndSlot* slot = new platform::ThreadEndSlot(&EndThread);
  std::unique_ptr<ThreadCache> cache = std::make_unique<ThreadCache>();
  slot->Set(cache.get());
  return cache.release();
}

// A thread that ends hands its free slots to the others.
void GffBlockPool::EndThread(void* cache) {
  std::unique_ptr<ThreadCache> ended(static_cast<ThreadCache*>(cache));
  for (std::size_t c = 0; c < kClasses; ++c) {
    for (const FreeList& list : {ended->classes[c].free, ended->classes[c].full}) {
      if (list.count != 0) Shared().GiveBack(static_cast<int>(c), list);
    }
  }
}

std::uint8_t* GffBlockPool::AllocateSlow(int size_class) {
  ThreadClass& local = Cache().classes[size_class];
  if (local.free.head == nullptr) {
    if (local.full.head == nullptr) return Shared().Refill(size_class, &local);
    local.free = local.full;
    local.full = FreeList();
  }
  std::uint8_t* block = static_cast<std::uint8_t*>(local.free.head);
  local.free.head = NextOf(block);
  --local.free.count;
  __builtin_prefetch(local.free.head);
  return block;
}

void GffBlockPool::FreeSlow(std::uint8_t* block, int size_class) {
  ThreadClass& local = Cache().classes[size_class];
  SetNext(block, local.free.head);
  local.free.head = block;
  if (++local.free.count < kBatch) return;
  // Keep one batch, share any other.
  if (local.full.head != nullptr) Shared().GiveBack(size_class, local.full);
  local.full = local.free;
  local.free = FreeList();
}

// The thread has no free slot of the class: a shared batch, else the
// thread's part of a slab, else a new slab.
std::uint8_t* GffBlockPool::Refill(int size_class, ThreadClass* local) {
  const std::size_t slot = kSlotSizes[size_class];
  if (static_cast<std::size_t>(local->end - local->next) < slot) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::vector<FreeList>& batches = batches_[size_class];
      if (!batches.empty()) {
        local->free = batches.back();
        batches.pop_back();
        std::uint8_t* block = static_cast<std::uint8_t*>(local->free.head);
        local->free.head = NextOf(block);
        --local->free.count;
        return block;
      }
    }
    // Made outside the lock: the heap takes a lock of its own, maybe one
    // another thread holds, and every thread short of slots would wait
    // behind both.
    std::unique_ptr<std::uint8_t[]> slab(new std::uint8_t[kSlabSize]);
    std::uint8_t* const begin = slab.get();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slabs_.push_back(std::move(slab));
    }
    local->next = begin;
    local->end = begin + kSlabSize;
  }
  std::uint8_t* block = local->next;
  local->next += slot;
  return block;
}

void GffBlockPool::GiveBack(int size_class, FreeList batch) {
  std::lock_guard<std::mutex> lock(mutex_);
  batches_[size_class].push_back(batch);
}

}  // namespace kestrane
