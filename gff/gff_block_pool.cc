#include "gff/gff_block_pool.h"

#include <cstring>

GffBlockPool& GffBlockPool::Shared() {
  static GffBlockPool* pool = new GffBlockPool;  // lives as long as the process
  return *pool;
}

GffBlockPool::GffBlockPool() {
  classes_[0].slot = 16;
  classes_[1].slot = 24;
  classes_[2].slot = 32;
}

GffBlockPool::SizeClass* GffBlockPool::ClassOf(std::size_t size) {
  for (SizeClass& size_class : classes_) {
    if (size <= size_class.slot) return &size_class;
  }
  return nullptr;
}

std::uint8_t* GffBlockPool::Allocate(std::size_t size) {
  SizeClass* size_class = ClassOf(size);
  if (size_class == nullptr) return new std::uint8_t[size];
  std::lock_guard<std::mutex> lock(mutex_);
  if (size_class->free != nullptr) {
    std::uint8_t* block = static_cast<std::uint8_t*>(size_class->free);
    std::memcpy(&size_class->free, block, sizeof(void*));
    return block;
  }
  if (static_cast<std::size_t>(size_class->end - size_class->next) < size_class->slot) {
    slabs_.reserve(slabs_.size() + 1);
    slabs_.emplace_back(new std::uint8_t[kSlabSize]);
    size_class->next = slabs_.back().get();
    size_class->end = size_class->next + kSlabSize;
  }
  std::uint8_t* block = size_class->next;
  size_class->next += size_class->slot;
  return block;
}

void GffBlockPool::Free(std::uint8_t* block, std::size_t size) {
  SizeClass* size_class = ClassOf(size);
  if (size_class == nullptr) {
    delete[] block;
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  std::memcpy(block, &size_class->free, sizeof(void*));
  size_class->free = block;
}
