// Field lookups on writer nodes, shared by the writer's handles and its copy.
#ifndef KESTRANE_GFF_GFF_NODE_OPS_H_
#define KESTRANE_GFF_GFF_NODE_OPS_H_

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "gff/gff_writer.h"

// Position of the first field whose label text is |name| (|length| bytes),
// or -1. A name longer than 16 characters matches nothing.
std::ptrdiff_t FindNodeField(const GffStructNode& node, const char* name, std::size_t length);

// The field labelled |name|, or a new one of |type| appended to the node.
// Throws "Type mismatch when updating GFF field." when the label exists with
// another type. Returns the field's position.
std::size_t FindOrAddNodeField(GffStructNode* node, std::uint32_t type, const char* name,
                               std::size_t length, bool* created);

// Finds a struct's fields by label while a copy appends to it: by a scan
// for small structs, through a hash map for large ones, so that a struct
// with many Struct and List fields does not take quadratic time to copy.
class GffFieldFinder {
 public:
  GffFieldFinder(GffStructNode* node, bool indexed);

  GffStructNode* node() const { return node_; }
  // FindOrAddNodeField through the index.
  std::size_t FindOrAdd(std::uint32_t type, const char* name, std::size_t length, bool* created);
  // Records the field just appended at the end of the node.
  void NoteAppended();

 private:
  struct Key {
    std::uint64_t low, high;
    bool operator==(const Key& other) const { return low == other.low && high == other.high; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      std::uint64_t h = (key.low ^ (key.high * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full;
      return static_cast<std::size_t>(h ^ (h >> 31));
    }
  };
  static Key KeyOf(const char* name, std::size_t length);

  GffStructNode* node_;
  bool indexed_;
  std::unordered_map<Key, std::size_t, KeyHash> first_;
};

// Room for |more| further elements, growing geometrically.
template <class Vector>
void ReserveMore(Vector* vector, std::size_t more) {
  const std::size_t wanted = vector->size() + more;
  if (wanted <= vector->capacity()) return;
  const std::size_t doubled = 2 * vector->capacity();
  vector->reserve(wanted > doubled ? wanted : doubled);
}

#endif  // KESTRANE_GFF_GFF_NODE_OPS_H_
