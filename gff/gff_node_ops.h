// Field lookups on writer nodes, shared by the writer's handles and its copy.
#ifndef KESTRANE_GFF_GFF_NODE_OPS_H_
#define KESTRANE_GFF_GFF_NODE_OPS_H_

#include <cstddef>
#include <cstdint>

#include "gff/gff_writer.h"

// Position of the first field whose label text is |name| (|length| bytes),
// or -1. A name longer than 16 characters matches nothing.
std::ptrdiff_t FindNodeField(const GffStructNode& node, const char* name, std::size_t length);

// The field labelled |name|, or a new one of |type| appended to the node.
// Throws "Type mismatch when updating GFF field." when the label exists with
// another type. Returns the field's position.
std::size_t FindOrAddNodeField(GffStructNode* node, std::uint32_t type, const char* name,
                               std::size_t length, bool* created);

// Room for |more| further elements, growing geometrically.
template <class Vector>
void ReserveMore(Vector* vector, std::size_t more) {
  const std::size_t wanted = vector->size() + more;
  if (wanted <= vector->capacity()) return;
  const std::size_t doubled = 2 * vector->capacity();
  vector->reserve(wanted > doubled ? wanted : doubled);
}

#endif  // KESTRANE_GFF_GFF_NODE_OPS_H_
