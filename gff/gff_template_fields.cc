#include "gff/gff_template_fields.h"

#include <exception>
#include <string>
#include <utility>

#include "gff/gff_copier.h"

std::unique_ptr<const GffTemplateFields> GffTemplateFields::Build(const GffReaderStruct& source) {
  std::unique_ptr<GffTemplateFields> built(new GffTemplateFields);
  try {
    const std::uint32_t count = source.GetFieldCount();
    built->copies_ = SharedRef<GffStructNode>(new GffStructNode);
    SharedRef<GffStructNode> scratch(new GffStructNode);
    GffCopier copier(source);
    std::string label;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!source.GetFieldName(i, &label)) return nullptr;
      // Each into a struct of its own: a copy into one that holds a field
      // of its label would merge into that field.
      scratch->fields.clear();
      copier.CopyField(scratch.get(), source, i, kGffCopyDepth);
      if (scratch->fields.size() != 1) return nullptr;
      built->copies_->fields.push_back(std::move(scratch->fields[0]));
    }
  } catch (const std::exception&) {
    return nullptr;
  }
  return built;
}
