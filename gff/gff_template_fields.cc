#include "gff/gff_template_fields.h"

#include <exception>
#include <string>
#include <utility>

#include "gff/gff_copier.h"

namespace kestrane {

namespace {

// The fields of |source| in one copy of the struct, where that gives what
// copies of them one by one would: when no copy merged into an earlier
// field of its label (then every field made one). False otherwise, or
// when the copy fails; the field-by-field copies say then what happens.
bool CopyAtOnce(const GffReaderStruct& source, GffLabelTable& labels, GffStructNode* copies) {
  try {
    GffCopier(source, labels).CopyStruct(copies, source, kGffCopyDepth);
  } catch (const std::exception&) {
    return false;
  }
  return copies->fields.size() == source.GetFieldCount();
}

// About what a copy of the whole file takes of an arena's slabs: a node per
// struct, and per field a share of the short vectors and value blocks
// (longer ones come from the heap). A run keeps thousands of such copies,
// most of them smaller than an arena's first slab would be.
std::size_t ExpectedTreeBytes(const GffReaderStruct& source) {
  const GffHeader* header = source.FileHeader();
  if (header == nullptr) return 0;
  return std::size_t{40} * header->struct_count + std::size_t{12} * header->field_count;
}

}  // namespace

std::unique_ptr<GffTemplateFields> GffTemplateFields::Build(const GffReaderStruct& source,
                                                            GffLabelTable& labels,
                                                            GffArena* arena) {
  std::unique_ptr<GffTemplateFields> built(new GffTemplateFields(&labels));
  try {
    if (arena == nullptr) {
      built->own_arena_ = std::make_unique<GffArena>(ExpectedTreeBytes(source));
      arena = built->own_arena_.get();
    }
    built->copies_ = GffStructNode::New(*arena);
    if (!CopyAtOnce(source, labels, built->copies_.get())) {
      built->copies_->fields.clear(*arena);
      if (!CopyOneByOne(source, labels, built->copies_.get())) return nullptr;
    }
    built->IndexLabels();
  } catch (const std::exception&) {
    return nullptr;
  }
  return built;
}

bool GffTemplateFields::CopyOneByOne(const GffReaderStruct& source, GffLabelTable& labels,
                                     GffStructNode* copies) {
  const std::uint32_t count = source.GetFieldCount();
  GffArena& arena = copies->arena();
  SharedRef<GffStructNode> scratch = GffStructNode::New(arena);
  GffCopier copier(source, labels);
  std::string label;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!source.GetFieldName(i, &label)) return false;
    // Each into a struct of its own: a copy into one that holds a field
    // of its label would merge into that field.
    scratch->fields.clear(arena);
    copier.CopyField(scratch.get(), source, i, kGffCopyDepth);
    if (scratch->fields.size() != 1) return false;
    copies->fields.push_back(arena, std::move(scratch->fields[0]));
  }
  return true;
}

void GffTemplateFields::IndexLabels() {
  const std::size_t count = copies_->fields.size();
  index_of_label_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!index_of_label_.emplace(copies_->fields[i].LabelId(), static_cast<std::uint32_t>(i))
             .second) {
      // Repeated: each instance goes through the removals and copies.
      index_of_label_ = {};
      return;
    }
  }
  distinct_ = true;
}

}  // namespace kestrane
