// Field lookups on writer nodes, shared by the writer's handles and its copy.
#ifndef KESTRANE_GFF_GFF_NODE_OPS_H_
#define KESTRANE_GFF_GFF_NODE_OPS_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/hash_map.h"
#include "gff/gff_writer.h"

namespace kestrane {

// Position of the first field whose label text is |name| (|length| bytes),
// or -1. A name longer than 16 characters matches nothing. |labels| is the
// table of the node's tree.
std::ptrdiff_t FindNodeField(const GffLabelTable& labels, const GffStructNode& node,
                             const char* name, std::size_t length);
// Position of the first field with the label |label_id|, or -1.
std::ptrdiff_t FindNodeLabel(const GffStructNode& node, std::uint32_t label_id);

// The field labelled |name|, or a new one of |type| appended to the node
// with the name's first 16 characters as its label. Throws "Type mismatch
// when updating GFF field." when the label exists with another type.
// Returns the field's position.
std::size_t FindOrAddNodeField(GffLabelTable& labels, GffStructNode* node, std::uint32_t type,
                               const char* name, std::size_t length, bool* created);

// Finds a struct's fields by label id while a copy appends to it: by a scan
// for small structs, through a hash map for large ones, so that a struct
// with many Struct and List fields does not take quadratic time to copy.
class GffFieldFinder {
 public:
  // A copy makes one per struct it fills, nearly all of them small: only an
  // indexed finder builds its map.
  GffFieldFinder(GffStructNode* node, bool indexed) : node_(node) {
    if (indexed) Index();
  }

  GffStructNode* node() const { return node_; }
  // The first field with the label, or a new one of |type| appended; throws
  // "Type mismatch when updating GFF field." as FindOrAddNodeField.
  std::size_t FindOrAdd(std::uint32_t type, std::uint32_t label_id, bool* created);
  // Records the field just appended at the end of the node.
  void NoteAppended() {
    if (first_) NoteAppendedIndexed();
  }

 private:
  void Index();
  void NoteAppendedIndexed();

  GffStructNode* node_;
  // The position of each label's first field; only for an indexed finder.
  std::unique_ptr<HashMap<std::uint32_t, std::size_t>> first_;
};

// Room for |more| further elements, growing geometrically in |arena|.
template <class Vector>
void ReserveMore(GffArena& arena, Vector* vector, std::size_t more) {
  const std::size_t wanted = vector->size() + more;
  if (wanted <= vector->capacity()) return;
  const std::size_t doubled = 2 * vector->capacity();
  vector->reserve(arena, wanted > doubled ? wanted : doubled);
}

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_NODE_OPS_H_
