// The top-level fields of a reader struct, each copied once into tree form
// as the field replacement would copy it, so that the replacement of many
// structs' fields from one template (GffWriterStruct::ReplaceFields) costs
// a copy of nodes per struct instead of a read of the file. Read-only once
// built: one set serves any number of threads at once.
#ifndef KESTRANE_GFF_GFF_TEMPLATE_FIELDS_H_
#define KESTRANE_GFF_GFF_TEMPLATE_FIELDS_H_

#include <cstddef>
#include <memory>

#include "gff/gff_reader.h"
#include "gff/gff_writer.h"

class GffTemplateFields {
 public:
  // The copies of all the fields of |source|, or null when the label of
  // one cannot be read or one of them cannot be copied on its own: such a
  // source is replaced from its reader, which fails where it always has.
  static std::unique_ptr<const GffTemplateFields> Build(const GffReaderStruct& source);

  std::size_t size() const { return copies_->fields.size(); }
  // The field as a copy from the reader appends it to an empty struct; its
  // label is the one the reader names.
  const GffFieldNode& Field(std::size_t index) const { return copies_->fields[index]; }

 private:
  GffTemplateFields() = default;

  SharedRef<GffStructNode> copies_;
};

#endif  // KESTRANE_GFF_GFF_TEMPLATE_FIELDS_H_
