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
    built->IndexLabels();
  } catch (const std::exception&) {
    return nullptr;
  }
  return built;
}

void GffTemplateFields::IndexLabels() {
  const std::size_t count = copies_->fields.size();
  if (count >= 0xFFFF) return;
  std::size_t size = 8;
  shift_ = 61;
  while (size < 2 * count) {
    size *= 2;
    --shift_;
  }
  wide_ = count >= 0xFF;
  places_.assign(wide_ ? 2 * size : size, 0);
  mask_ = size - 1;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t label_id = copies_->fields[i].LabelId();
    std::size_t at = PlaceOf(label_id);
    for (; Place(at) != 0; at = (at + 1) & mask_) {
      if (copies_->fields[Place(at) - 1].LabelId() == label_id) {
        // Repeated: each instance goes through the removals and copies.
        mask_ = 0;
        places_.clear();
        places_.shrink_to_fit();
        return;
      }
    }
    const std::size_t place = i + 1;
    if (wide_) {
      places_[2 * at] = static_cast<std::uint8_t>(place);
      places_[2 * at + 1] = static_cast<std::uint8_t>(place >> 8);
    } else {
      places_[at] = static_cast<std::uint8_t>(place);
    }
  }
}
