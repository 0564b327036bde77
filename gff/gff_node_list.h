// Vectors of a writer tree: a struct's fields and a List field's elements.
// One pointer wide (count and capacity live in the block), so that struct
// nodes and fields that hold none stay small; grown to exactly the size the
// reader announces. The blocks come from the tree's arena, which every call
// that may allocate is handed. A struct's fields in a std::vector took a
// refresh of a 100,000-instance area a third more time.
#ifndef KESTRANE_GFF_GFF_NODE_LIST_H_
#define KESTRANE_GFF_GFF_NODE_LIST_H_

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "common/shared_ref.h"
#include "gff/gff_arena.h"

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
  // A copy is made in an arena of its own choosing: see Copy.
  GffCompactVector(const GffCompactVector&) = delete;
  GffCompactVector& operator=(const GffCompactVector&) = delete;
  GffCompactVector(GffCompactVector&& other) noexcept : block_(other.block_) {
    other.block_ = nullptr;
  }
  GffCompactVector& operator=(GffCompactVector&& other) noexcept {
    if (this != &other) {
      Free(nullptr);
      block_ = other.block_;
      other.block_ = nullptr;
    }
    return *this;
  }
  // Without its arena at hand, a small block stays unused until the arena
  // ends: the owner of the vector gives it back through Release.
  ~GffCompactVector() { Free(nullptr); }

  // A copy of the elements in a block of |arena|.
  GffCompactVector Copy(GffArena& arena) const {
    GffCompactVector copy;
    copy.reserve(arena, size());
    for (const T& element : *this) {
      T* slot = copy.block_->elements() + copy.block_->size;
      if constexpr (kHoldsBlocks) {
        new (slot) T(element.Copy(arena));
      } else {
        new (slot) T(element);
      }
      ++copy.block_->size;
    }
    return copy;
  }
  // Destroys the elements and gives the block back to |arena|, the one it
  // came from.
  void Release(GffArena& arena) { Free(&arena); }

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

  // The block comes from |arena|, which must be the one of any block the
  // vector has.
  void reserve(GffArena& arena, std::size_t capacity) {
    if (capacity <= this->capacity()) return;
    Block* fresh = Block::Allocate(arena, capacity);
    MoveInto(arena, fresh);
  }
  // Inline wherever it is used: a tree's copy appends every field it makes.
  template <class... Args>
  [[gnu::always_inline]] T& emplace_back(GffArena& arena, Args&&... args) {
    if (size() < capacity()) {
      T* element = new (block_->elements() + block_->size) T(std::forward<Args>(args)...);
      ++block_->size;
      return *element;
    }
    return EmplaceBackGrowing(arena, std::forward<Args>(args)...);
  }
  void push_back(GffArena& arena, const T& element) { emplace_back(arena, element); }
  void push_back(GffArena& arena, T&& element) { emplace_back(arena, std::move(element)); }
  void pop_back() {
    --block_->size;
    block_->elements()[block_->size].~T();
  }
  // Removes one element, giving its blocks back to |arena|; the ones after
  // it keep their order.
  iterator erase(GffArena& arena, const_iterator position) {
    T* at = begin() + (position - begin());
    if constexpr (kHoldsBlocks) at->Release(arena);
    for (T* next = at + 1; next != end(); ++next) *(next - 1) = std::move(*next);
    pop_back();
    return at;
  }
  // Keeps the block: a vector filled and emptied over and over (a scratch
  // struct) allocates once.
  void clear(GffArena& arena) {
    if (!block_) return;
    DestroyElements(&arena);
    block_->size = 0;
  }
  void swap(GffCompactVector& other) noexcept { std::swap(block_, other.block_); }

 private:
  // Whether an element has blocks of its own to give back (a field's value
  // bytes or children).
  static constexpr bool kHoldsBlocks = requires(T & element, GffArena& arena) {
    element.Release(arena);
  };

  // A vector filled to exactly the size a reader announces seldom grows:
  // the growing append stays out of the inline one.
  template <class... Args>
  T& EmplaceBackGrowing(GffArena& arena, Args&&... args) {
    // The new element first: |args| may refer to an element of this vector.
    Block* fresh = Block::Allocate(arena, capacity() < 4 ? 4 : 2 * capacity());
    T* element;
    try {
      element = new (fresh->elements() + size()) T(std::forward<Args>(args)...);
    } catch (...) {
      Block::Release(&arena, fresh);
      throw;
    }
    MoveInto(arena, fresh);
    ++block_->size;
    return *element;
  }

  // A block: the counts, then the elements.
  struct alignas(alignof(T) > 8 ? alignof(T) : 8) Block {
    std::uint32_t size;
    std::uint32_t capacity;
    T* elements() { return reinterpret_cast<T*>(this + 1); }
    static std::size_t BytesFor(std::size_t capacity) {
      return sizeof(Block) + capacity * sizeof(T);
    }
    static Block* Allocate(GffArena& arena, std::size_t capacity) {
      if (capacity > UINT32_MAX) throw std::bad_alloc();
      void* memory = arena.Allocate(BytesFor(capacity));
      return new (memory) Block{0, static_cast<std::uint32_t>(capacity)};
    }
    // |arena| null when it is not at hand.
    static void Release(GffArena* arena, Block* block) {
      std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(block);
      const std::size_t size = BytesFor(block->capacity);
      if (arena != nullptr) {
        arena->Free(bytes, size);
      } else {
        GffArena::FreeWithoutArena(bytes, size);
      }
    }
  };
  static_assert(sizeof(Block) % alignof(T) == 0);

  // Moves the elements into |fresh| (which holds none yet) and gives the
  // old block back.
  void MoveInto(GffArena& arena, Block* fresh) {
    if (block_) {
      for (std::uint32_t i = 0; i < block_->size; ++i) {
        new (fresh->elements() + i) T(std::move(block_->elements()[i]));
      }
      fresh->size = block_->size;
      Free(&arena);
    }
    block_ = fresh;
  }
  // An element's destruction does not change this vector: its count is
  // read once. Elements that hold blocks of their own give them back to
  // |arena| when it is at hand.
  void DestroyElements(GffArena* arena) {
    T* elements = block_->elements();
    const std::uint32_t count = block_->size;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (i + 1 < count) GffPrefetchForDestroy(elements[i + 1]);
      if constexpr (kHoldsBlocks) {
        if (arena != nullptr) {
          elements[i].DestroyInto(*arena);
          continue;
        }
      }
      elements[i].~T();
    }
  }
  void Free(GffArena* arena) {
    if (!block_) return;
    DestroyElements(arena);
    Block::Release(arena, block_);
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
