// Comparison of writer trees by value, for telling whether an edit changed
// anything: fields are matched by label, so a field that only moved is no
// difference, while types, value bytes, child struct types and list
// elements in their order all count. The trees compared share one label table.
#ifndef KESTRANE_GFF_GFF_COMPARE_H_
#define KESTRANE_GFF_GFF_COMPARE_H_

#include <cstddef>
#include <vector>

#include "gff/gff_writer.h"

namespace kestrane {

// A field of the old struct and its partner in the new one; either is null
// when the label has no partner on that side.
struct GffFieldDifference {
  const GffFieldNode* old_field = nullptr;
  const GffFieldNode* new_field = nullptr;
};

// Same type and value: the value bytes, or for a Struct field the child's
// type and fields, for a List field the elements in order.
bool GffFieldsEqual(const GffFieldNode& a, const GffFieldNode& b);
// Same struct type and the same fields. The n-th field of a label is
// matched with the n-th field of that label on the other side.
bool GffStructsEqual(const GffStructNode& a, const GffStructNode& b);

// The fields that differ between two structs, in the new struct's field
// order, followed by the old fields that have no partner. Appends to
// |differences|.
void DiffStructFields(const GffStructNode& old_node, const GffStructNode& new_node,
                      std::vector<GffFieldDifference>* differences);

// A struct of a writer tree as it is now, for comparing with it after an
// edit: its type and fields, sharing their children with the tree, in the
// tree's arena (it must not outlive the tree); null for a handle without a
// node. A field replacement swaps whole fields and leaves the children they
// held as they were, so the snapshot goes on showing the struct as it was.
SharedRef<GffStructNode> SnapshotStruct(const GffWriterStruct& current);
// The same comparison, against a struct of a writer tree as it is now.
void DiffStructFields(const GffStructNode& old_node, const GffWriterStruct& current,
                      std::vector<GffFieldDifference>* differences);

// How many entries differ between two fields of one label: for Struct
// fields the differing fields (one more if the struct types differ), for
// List fields the elements that differ at the same position plus those
// only one list has; 1 for any other pair that differs, 0 for equal fields.
std::size_t CountChangedEntries(const GffFieldNode& old_field, const GffFieldNode& new_field);

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_COMPARE_H_
