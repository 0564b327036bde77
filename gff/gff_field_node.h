// A field of a writer's struct node, in 16 bytes: a tree holds about one
// field per field record of its file, so the field keeps its label as an id
// of its tree's label table, its type code and flags in a byte each, and
// either the value bytes (up to 9 in place, longer ones in a block of the
// tree's arena) or, for a Struct or List field, its children. Calls that
// may allocate or give back a block are handed the arena of the tree the
// field belongs to; a field moves only within its tree. A field of a
// std::string and two std::vectors took a refresh of a 100,000-instance
// area twice the time and 2.7 times the memory.
#ifndef KESTRANE_GFF_GFF_FIELD_NODE_H_
#define KESTRANE_GFF_GFF_FIELD_NODE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/shared_ref.h"
#include "gff/gff_arena.h"
#include "gff/gff_format.h"
#include "gff/gff_label_table.h"
#include "gff/gff_node_list.h"

namespace kestrane {

struct GffStructNode;

inline constexpr std::uint32_t kFieldIsComplex = 1;
inline constexpr std::uint32_t kFieldHasData = 2;

class alignas(8) GffFieldNode {
 public:
  // Type codes above this do not fit the field.
  static constexpr std::uint32_t kMaxType = 0xFF;

  // Type 0, the empty label, flags 0, no data.
  GffFieldNode() = default;
  // A field of |type| (at most kMaxType) with a label of the label table,
  // flags 0 and no data or children.
  GffFieldNode(std::uint32_t type, std::uint32_t label_id) : label_(label_id) {
    if (type > kMaxType) FailTypeOutOfRange();
    type_ = static_cast<std::uint8_t>(type);
    if (HoldsChildren()) new (bytes_ + 1) GffNodeList<GffStructNode>();
  }
  GffFieldNode(const GffFieldNode&) = delete;
  GffFieldNode& operator=(const GffFieldNode&) = delete;
  GffFieldNode(GffFieldNode&& other) noexcept { TakeFrom(other); }
  GffFieldNode& operator=(GffFieldNode&& other) noexcept;
  // A field going away needs nothing zeroed. Without its arena at hand, a
  // small block stays unused until the arena ends: a struct node gives its
  // fields' blocks back through Release.
  ~GffFieldNode() {
    if (HoldsChildren()) {
      ReleaseChildren();
    } else if (size_ == kOnHeap) {
      GffArena::FreeWithoutArena(HeapBlock(), bytes_[0]);
    }
  }

  // A copy in |arena|: the value bytes copied, the children shared.
  GffFieldNode Copy(GffArena& arena) const {
    GffFieldNode copy;
    copy.label_ = label_;
    copy.type_ = type_;
    copy.flags_ = flags_;
    if (HoldsChildren() || size_ == kOnHeap) {
      copy.CopyHeldFrom(arena, *this);
    } else {
      copy.size_ = size_;
      std::memcpy(copy.bytes_, bytes_, sizeof(bytes_));
    }
    return copy;
  }
  // A copy in |arena| with copies of all the nodes below it: it shares
  // nothing with the tree, so that it may outlive it.
  GffFieldNode CopyDeep(GffArena& arena) const;
  // Gives the value block or the children's block back to |arena|; the
  // field keeps its type and label and holds nothing.
  void Release(GffArena& arena) { Release(&arena); }
  // Ends the field as its destructor would, giving its blocks back to
  // |arena|: the walk that destroys a tree passes here for every field.
  void DestroyInto(GffArena& arena) {
    if (HoldsChildren()) {
      Children()->Release(arena);
    } else if (size_ == kOnHeap) {
      arena.Free(HeapBlock(), bytes_[0]);
    }
  }

  std::uint32_t Type() const { return type_; }
  // kFieldIsComplex and kFieldHasData.
  std::uint32_t Flags() const { return flags_; }
  void SetFlags(std::uint32_t flags) {
    flags_ = static_cast<std::uint8_t>(flags & (kFieldIsComplex | kFieldHasData));
  }

  // The label's id in its tree's table (GffLabelTable::Bytes and Text).
  std::uint32_t LabelId() const { return label_; }

  // The value bytes exactly as the reader's raw data returns them. Struct
  // and List fields have none and cannot be given any.
  std::size_t DataSize() const {
    if (HoldsChildren()) return 0;
    return size_ == kOnHeap ? HeapSize() : size_;
  }
  bool HasDataBytes() const { return DataSize() != 0; }
  const std::uint8_t* Data() const {
    return !HoldsChildren() && size_ == kOnHeap ? HeapBlock() + sizeof(std::uint32_t) : bytes_;
  }
  std::uint8_t* Data() {
    return !HoldsChildren() && size_ == kOnHeap ? HeapBlock() + sizeof(std::uint32_t) : bytes_;
  }
  // Keeps the leading bytes; new bytes are zero.
  void ResizeData(GffArena& arena, std::size_t size);
  // Room for |size| value bytes in a field that holds no bytes and no
  // children yet, left for the caller to fill: a copied value is written
  // once, not zeroed first.
  std::uint8_t* NewData(GffArena& arena, std::uint32_t size) {
    if (size > kInline) return NewHeapBlock(arena, size);
    size_ = static_cast<std::uint8_t>(size);
    return bytes_;
  }
  void AssignData(GffArena& arena, const std::uint8_t* bytes, std::size_t size);
  std::vector<std::uint8_t> DataBytes() const;

  // The child of a Struct field, or null.
  GffStructNode* Struct() const {
    if (type_ != kGffStruct || Children()->empty()) return nullptr;
    return Children()->front().get();
  }
  SharedRef<GffStructNode> StructRef() const;
  // Attaches the child of a Struct field, replacing any earlier one.
  void SetStruct(GffArena& arena, SharedRef<GffStructNode> child);
  // The elements of a List field; every other field has an empty list.
  const GffNodeList<GffStructNode>& List() const {
    return type_ == kGffList ? *Children() : EmptyList();
  }
  // The elements of a List field, to edit; only a List field has them.
  GffNodeList<GffStructNode>& List();

 private:
  static constexpr std::size_t kInline = 9;
  static constexpr std::uint8_t kOnHeap = 0xFF;

  bool HoldsChildren() const { return type_ == kGffStruct || type_ == kGffList; }
  // Struct and List fields keep their children where value bytes go.
  GffNodeList<GffStructNode>* Children() {
    return std::launder(reinterpret_cast<GffNodeList<GffStructNode>*>(bytes_ + 1));
  }
  const GffNodeList<GffStructNode>* Children() const {
    return std::launder(reinterpret_cast<const GffNodeList<GffStructNode>*>(bytes_ + 1));
  }
  // A heap block: the 32-bit size, then the bytes.
  std::uint8_t* HeapBlock() const {
    std::uint8_t* block;
    std::memcpy(&block, bytes_ + 1, sizeof(block));
    return block;
  }
  void SetHeapBlock(std::uint8_t* block) { std::memcpy(bytes_ + 1, &block, sizeof(block)); }
  // Told by the block's size kept in place for all but the longest values,
  // so that measuring a value does not visit its block.
  std::uint32_t HeapSize() const {
    if (bytes_[0] != 255) return bytes_[0] - std::uint32_t{sizeof(std::uint32_t)};
    std::uint32_t size;
    std::memcpy(&size, HeapBlock(), sizeof(size));
    return size;
  }
  static const GffNodeList<GffStructNode>& EmptyList() {
    static const GffNodeList<GffStructNode> empty;
    return empty;
  }
  // Starts fetching the children's block, for a walk that will destroy
  // them a step later.
  void PrefetchChildren() const {
    // The children's vector is one pointer, where a heap block's would be.
    if (HoldsChildren()) __builtin_prefetch(HeapBlock());
  }
  friend void GffPrefetchForDestroy(const GffFieldNode& field) { field.PrefetchChildren(); }

  [[noreturn]] static void FailTypeOutOfRange();
  void CopyHeldFrom(GffArena& arena, const GffFieldNode& other);
  std::uint8_t* NewHeapBlock(GffArena& arena, std::size_t size);
  void SetOwnBlock(std::uint8_t* block, std::size_t size);
  // |arena| null when it is not at hand.
  void Release(GffArena* arena);
  void ReleaseChildren();
  // Value bytes move as bytes (a heap block changes owner); children move
  // as the list they are.
  void TakeFrom(GffFieldNode& other) {
    label_ = other.label_;
    type_ = other.type_;
    flags_ = other.flags_;
    if (HoldsChildren()) {
      new (bytes_ + 1) GffNodeList<GffStructNode>(std::move(*other.Children()));
      return;
    }
    size_ = other.size_;
    std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
    other.size_ = 0;
    std::memset(other.bytes_, 0, sizeof(other.bytes_));
  }

  std::uint32_t label_ = GffLabelTable::kEmptyLabel;
  std::uint8_t type_ = 0;
  std::uint8_t flags_ = 0;
  std::uint8_t size_ = 0;  // bytes held in place, or kOnHeap
  // In-place value bytes; or, from bytes_ + 1, the heap block's pointer or
  // the children. With a heap block, bytes_[0] is the block's size, or
  // 255 for any larger: the size the arena takes back, so that letting the
  // block go does not have to read it.
  std::uint8_t bytes_[kInline] = {};
};
static_assert(sizeof(GffFieldNode) == 16);

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_FIELD_NODE_H_
