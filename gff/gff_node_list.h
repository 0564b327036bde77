// Vectors of a writer tree: a struct's fields and a List field's elements.
// One pointer wide (count and capacity live in the heap block), so that
// struct nodes and fields that hold none stay small; grown to exactly the
// size the reader announces.
#ifndef KESTRANE_GFF_GFF_NODE_LIST_H_
#define KESTRANE_GFF_GFF_NODE_LIST_H_

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "common/shared_ref.h"
#include "gff/gff_block_pool.h"

namespace kestrane {

// Starts fetching what destroying |element| reads first, so that a walk
// that destroys a tree waits less on memory; nothing for most elements.
template <class T>
void GffPrefetchForDestroy(const T&) {}
template <class Node>
void GffPrefetchForDestroy(const SharedRef<Node>& node) {
  __builtin_prefetch(node.get());
}

template <class T>
class GffCompactVector {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  GffCompactVector() = default;
  GffCompactVector(const GffCompactVector& other) {
    reserve(other.size());
    for (const T& element : other) push_back(element);
  }
  GffCompactVector(GffCompactVector&& other) noexcept : block_(other.block_) {
    other.block_ = nullptr;
  }
  ~GffCompactVector() { Free(); }
  GffCompactVector& operator=(const GffCompactVector& other) {
    if (this != &other) {
      GffCompactVector copy(other);
      std::swap(block_, copy.block_);
    }
    return *this;
  }
  GffCompactVector& operator=(GffCompactVector&& other) noexcept {
    if (this != &other) {
      Free();
      block_ = other.block_;
      other.block_ = nullptr;
    }
    return *this;
  }

  std::size_t size() const { return block_ ? block_->size : 0; }
  std::size_t capacity() const { return block_ ? block_->capacity : 0; }
  bool empty() const { return size() == 0; }
  iterator begin() { return block_ ? block_->elements() : nullptr; }
  iterator end() { return begin() + size(); }
  const_iterator begin() const { return block_ ? block_->elements() : nullptr; }
  const_iterator end() const { return begin() + size(); }
  T& operator[](std::size_t i) { return begin()[i]; }
  const T& operator[](std::size_t i) const { return begin()[i]; }
  T& front() { return begin()[0]; }
  const T& front() const { return begin()[0]; }
  T& back() { return begin()[size() - 1]; }
  const T& back() const { return begin()[size() - 1]; }

  void reserve(std::size_t capacity) {
    if (capacity <= this->capacity()) return;
    Block* fresh = Block::Allocate(capacity);
    MoveInto(fresh);
  }
  // Inline wherever it is used: a tree's copy appends every field it makes.
  template <class... Args>
  [[gnu::always_inline]] T& emplace_back(Args&&... args) {
    if (size() < capacity()) {
      T* element = new (block_->elements() + block_->size) T(std::forward<Args>(args)...);
      ++block_->size;
      return *element;
    }
    return EmplaceBackGrowing(std::forward<Args>(args)...);
  }
  void push_back(const T& element) { emplace_back(element); }
  void push_back(T&& element) { emplace_back(std::move(element)); }
  void pop_back() {
    --block_->size;
    block_->elements()[block_->size].~T();
  }
  // Removes one element; the ones after it keep their order.
  iterator erase(const_iterator position) {
    T* at = begin() + (position - begin());
    for (T* next = at + 1; next != end(); ++next) *(next - 1) = std::move(*next);
    pop_back();
    return at;
  }
  // Keeps the block: a vector filled and emptied over and over (a scratch
  // struct) allocates once.
  void clear() {
    if (!block_) return;
    DestroyElements();
    block_->size = 0;
  }
  void swap(GffCompactVector& other) noexcept { std::swap(block_, other.block_); }

 private:
  // A vector filled to exactly the size a reader announces seldom grows:
  // the growing append stays out of the inline one.
  template <class... Args>
  T& EmplaceBackGrowing(Args&&... args) {
    // The new element first: |args| may refer to an element of this vector.
    Block* fresh = Block::Allocate(capacity() < 4 ? 4 : 2 * capacity());
    T* element;
    try {
      element = new (fresh->elements() + size()) T(std::forward<Args>(args)...);
    } catch (...) {
      Block::Release(fresh);
      throw;
    }
    MoveInto(fresh);
    ++block_->size;
    return *element;
  }

  // A heap block: the counts, then the elements.
  struct alignas(alignof(T) > 8 ? alignof(T) : 8) Block {
    std::uint32_t size;
    std::uint32_t capacity;
    T* elements() { return reinterpret_cast<T*>(this + 1); }
    static std::size_t BytesFor(std::size_t capacity) {
      return sizeof(Block) + capacity * sizeof(T);
    }
    static Block* Allocate(std::size_t capacity) {
      if (capacity > UINT32_MAX) throw std::bad_alloc();
      void* memory = GffBlockPool::Shared().Allocate(BytesFor(capacity));
      return new (memory) Block{0, static_cast<std::uint32_t>(capacity)};
    }
    static void Release(Block* block) {
      GffBlockPool::Shared().Free(reinterpret_cast<std::uint8_t*>(block),
                                  BytesFor(block->capacity));
    }
  };
  static_assert(sizeof(Block) % alignof(T) == 0);

  // Moves the elements into |fresh| (which holds none yet) and frees the
  // old block.
  void MoveInto(Block* fresh) {
    if (block_) {
      for (std::uint32_t i = 0; i < block_->size; ++i) {
        new (fresh->elements() + i) T(std::move(block_->elements()[i]));
      }
      fresh->size = block_->size;
      Free();
    }
    block_ = fresh;
  }
  // An element's destruction does not change this vector: its count is
  // read once.
  void DestroyElements() {
    T* elements = block_->elements();
    const std::uint32_t count = block_->size;
    if (count == 0) return;
    for (std::uint32_t i = 0; i + 1 < count; ++i) {
      GffPrefetchForDestroy(elements[i + 1]);
      elements[i].~T();
    }
    elements[count - 1].~T();
  }
  void Free() {
    if (!block_) return;
    DestroyElements();
    Block::Release(block_);
    block_ = nullptr;
  }

  Block* block_ = nullptr;
};

// The elements of a List field (or the child of a Struct field): shared
// struct nodes in list order.
template <class Node>
using GffNodeList = GffCompactVector<SharedRef<Node>>;

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_NODE_LIST_H_
