#include "gff/gff_field_node.h"

#include <stdexcept>
#include <utility>

#include "common/exception.h"
#include "gff/gff_writer.h"

namespace kestrane {

void GffFieldNode::FailTypeOutOfRange() { throw RuntimeError("GFF field type is out of range."); }

void GffFieldNode::CopyHeldFrom(GffArena& arena, const GffFieldNode& other) {
  if (HoldsChildren()) {
    new (bytes_ + 1) GffNodeList<GffStructNode>(other.Children()->Copy(arena));
  } else {
    const std::size_t size = other.HeapSize();
    std::memcpy(NewHeapBlock(arena, size), other.Data(), size);
  }
}

namespace {

SharedRef<GffStructNode> CopyNodeDeep(GffArena& arena, const GffStructNode& node) {
  SharedRef<GffStructNode> copy = GffStructNode::New(arena, node.type);
  copy->fields.reserve(arena, node.fields.size());
  for (const GffFieldNode& field : node.fields)
    copy->fields.push_back(arena, field.CopyDeep(arena));
  return copy;
}

}  // namespace

GffFieldNode GffFieldNode::CopyDeep(GffArena& arena) const {
  if (!HoldsChildren()) return Copy(arena);
  GffFieldNode copy(type_, label_);
  copy.flags_ = flags_;
  GffNodeList<GffStructNode>& children = *copy.Children();
  children.reserve(arena, Children()->size());
  for (const SharedRef<GffStructNode>& child : *Children()) {
    children.push_back(arena, CopyNodeDeep(arena, *child));
  }
  return copy;
}

GffFieldNode& GffFieldNode::operator=(GffFieldNode&& other) noexcept {
  if (this != &other) {
    Release(nullptr);
    TakeFrom(other);
  }
  return *this;
}

void GffFieldNode::ReleaseChildren() { Children()->~GffCompactVector(); }

void GffFieldNode::Release(GffArena* arena) {
  if (HoldsChildren()) {
    if (arena != nullptr) {
      Children()->Release(*arena);
    } else {
      Children()->~GffCompactVector();
      new (bytes_ + 1) GffNodeList<GffStructNode>();
    }
    return;
  }
  if (size_ == kOnHeap) {
    if (arena != nullptr) {
      arena->Free(HeapBlock(), bytes_[0]);
    } else {
      GffArena::FreeWithoutArena(HeapBlock(), bytes_[0]);
    }
  }
  size_ = 0;
  std::memset(bytes_, 0, sizeof(bytes_));
}

void GffFieldNode::ResizeData(GffArena& arena, std::size_t size) {
  const std::size_t old_size = DataSize();
  if (size == old_size) return;
  if (HoldsChildren()) throw std::logic_error("A Struct or List field holds no value bytes.");
  if (size > UINT32_MAX) throw std::length_error("GffFieldNode::ResizeData");
  if (size <= kInline && size_ != kOnHeap) {
    if (size > old_size) std::memset(bytes_ + old_size, 0, size - old_size);
    size_ = static_cast<std::uint8_t>(size);
    return;
  }
  std::uint8_t kept[kInline];
  std::uint8_t* block = nullptr;
  std::uint8_t* fresh = kept;
  if (size > kInline) {
    block = arena.Allocate(sizeof(std::uint32_t) + size);
    fresh = block + sizeof(std::uint32_t);
  }
  const std::size_t common = size < old_size ? size : old_size;
  if (common != 0) std::memcpy(fresh, Data(), common);
  if (size > common) std::memset(fresh + common, 0, size - common);
  Release(&arena);
  if (block != nullptr) {
    SetOwnBlock(block, size);
  } else {
    std::memcpy(bytes_, kept, size);
    size_ = static_cast<std::uint8_t>(size);
  }
}

// The bytes are written once, over whatever the field held.
void GffFieldNode::AssignData(GffArena& arena, const std::uint8_t* bytes, std::size_t size) {
  if (size == 0 && HoldsChildren()) return;
  if (HoldsChildren()) throw std::logic_error("A Struct or List field holds no value bytes.");
  if (size > UINT32_MAX) throw std::length_error("GffFieldNode::AssignData");
  if (size <= kInline) {
    Release(&arena);
    if (size != 0) std::memcpy(bytes_, bytes, size);
    size_ = static_cast<std::uint8_t>(size);
    return;
  }
  if (size_ == kOnHeap && HeapSize() == size) {
    std::memmove(HeapBlock() + sizeof(std::uint32_t), bytes, size);
    return;
  }
  std::uint8_t* block = arena.Allocate(sizeof(std::uint32_t) + size);
  std::memcpy(block + sizeof(std::uint32_t), bytes, size);
  Release(&arena);
  SetOwnBlock(block, size);
}

// A field that holds nothing yet gets a heap block of |size| bytes, left
// for the caller to fill.
std::uint8_t* GffFieldNode::NewHeapBlock(GffArena& arena, std::size_t size) {
  SetOwnBlock(arena.Allocate(sizeof(std::uint32_t) + size), size);
  return HeapBlock() + sizeof(std::uint32_t);
}

void GffFieldNode::SetOwnBlock(std::uint8_t* block, std::size_t size) {
  static_assert(GffArena::kLargestSlot < 255);
  const std::uint32_t size32 = static_cast<std::uint32_t>(size);
  std::memcpy(block, &size32, sizeof(size32));
  const std::size_t block_size = sizeof(size32) + size;
  bytes_[0] = static_cast<std::uint8_t>(block_size < 255 ? block_size : 255);
  SetHeapBlock(block);
  size_ = kOnHeap;
}

std::vector<std::uint8_t> GffFieldNode::DataBytes() const {
  return std::vector<std::uint8_t>(Data(), Data() + DataSize());
}

SharedRef<GffStructNode> GffFieldNode::StructRef() const {
  if (type_ != kGffStruct || Children()->empty()) return SharedRef<GffStructNode>();
  return Children()->front();
}

void GffFieldNode::SetStruct(GffArena& arena, SharedRef<GffStructNode> child) {
  if (type_ != kGffStruct) throw std::logic_error("Only a Struct field holds a child struct.");
  GffNodeList<GffStructNode>& children = *Children();
  if (children.empty()) {
    children.reserve(arena, 1);
    children.push_back(arena, std::move(child));
  } else {
    children.front() = std::move(child);
  }
}

GffNodeList<GffStructNode>& GffFieldNode::List() {
  // Unlike the const overload this throws for other types, since the empty list that one returns
  // is shared and must not be edited.
  if (type_ != kGffList) throw std::logic_error("Only a List field holds list elements.");
  return *Children();
}

}  // namespace kestrane
