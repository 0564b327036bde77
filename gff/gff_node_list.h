// The elements of a writer List field: shared struct nodes in list order.
// One pointer wide, so that the many fields that are not lists stay small.
#ifndef KESTRANE_GFF_GFF_NODE_LIST_H_
#define KESTRANE_GFF_GFF_NODE_LIST_H_

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "resman/shared_ref.h"

template <class Node>
class GffNodeList {
 public:
  using value_type = SharedRef<Node>;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  GffNodeList() = default;
  GffNodeList(const GffNodeList& other) {
    reserve(other.size());
    for (const value_type& element : other) push_back(element);
  }
  GffNodeList(GffNodeList&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  ~GffNodeList() { Free(); }
  GffNodeList& operator=(const GffNodeList& other) {
    if (this != &other) {
      GffNodeList copy(other);
      std::swap(block_, copy.block_);
    }
    return *this;
  }
  GffNodeList& operator=(GffNodeList&& other) noexcept {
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
  value_type& operator[](std::size_t i) { return begin()[i]; }
  const value_type& operator[](std::size_t i) const { return begin()[i]; }
  value_type& front() { return begin()[0]; }
  value_type& back() { return begin()[size() - 1]; }

  void reserve(std::size_t capacity) {
    if (capacity <= this->capacity()) return;
    if (capacity > UINT32_MAX) throw std::bad_alloc();
    Block* fresh = Block::Allocate(static_cast<std::uint32_t>(capacity));
    if (block_) {
      for (std::uint32_t i = 0; i < block_->size; ++i) {
        new (fresh->elements() + i) value_type(std::move(block_->elements()[i]));
      }
      fresh->size = block_->size;
      Free();
    }
    block_ = fresh;
  }
  void push_back(value_type element) {
    if (size() == capacity()) reserve(capacity() < 4 ? 4 : 2 * capacity());
    new (block_->elements() + block_->size) value_type(std::move(element));
    ++block_->size;
  }
  void clear() { Free(); }

 private:
  // A heap block: the counts, then the elements.
  struct Block {
    std::uint32_t size;
    std::uint32_t capacity;
    value_type* elements() { return reinterpret_cast<value_type*>(this + 1); }
    static Block* Allocate(std::uint32_t capacity) {
      void* memory = ::operator new(sizeof(Block) + capacity * sizeof(value_type));
      Block* block = new (memory) Block{0, capacity};
      return block;
    }
  };
  static_assert(sizeof(Block) % alignof(value_type) == 0);

  void Free() {
    if (!block_) return;
    for (std::uint32_t i = 0; i < block_->size; ++i) block_->elements()[i].~value_type();
    ::operator delete(block_);
    block_ = nullptr;
  }

  Block* block_ = nullptr;
};

#endif  // KESTRANE_GFF_GFF_NODE_LIST_H_
