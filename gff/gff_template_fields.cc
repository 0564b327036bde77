#include "gff/gff_template_fields.h"

#include <algorithm>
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
bool CopyAtOnce(const GffReaderStruct& source, GffStructNode* copies) {
  try {
    GffCopier(source).CopyStruct(copies, source, kGffCopyDepth);
  } catch (const std::exception&) {
    return false;
  }
  return copies->fields.size() == source.GetFieldCount();
}

}  // namespace

std::unique_ptr<GffTemplateFields> GffTemplateFields::Build(const GffReaderStruct& source) {
  std::unique_ptr<GffTemplateFields> built(new GffTemplateFields);
  try {
    built->copies_ = SharedRef<GffStructNode>(new GffStructNode);
    if (!CopyAtOnce(source, built->copies_.get())) {
      built->copies_->fields.clear();
      if (!CopyOneByOne(source, built->copies_.get())) return nullptr;
    }
    built->IndexLabels();
  } catch (const std::exception&) {
    return nullptr;
  }
  return built;
}

bool GffTemplateFields::CopyOneByOne(const GffReaderStruct& source, GffStructNode* copies) {
  const std::uint32_t count = source.GetFieldCount();
  SharedRef<GffStructNode> scratch(new GffStructNode);
  GffCopier copier(source);
  std::string label;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!source.GetFieldName(i, &label)) return false;
    // Each into a struct of its own: a copy into one that holds a field
    // of its label would merge into that field.
    scratch->fields.clear();
    copier.CopyField(scratch.get(), source, i, kGffCopyDepth);
    if (scratch->fields.size() != 1) return false;
    copies->fields.push_back(std::move(scratch->fields[0]));
  }
  return true;
}

void GffTemplateFields::IndexLabels() {
  const std::size_t count = copies_->fields.size();
  index_of_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    index_of_.emplace_back(copies_->fields[i].LabelId(), static_cast<std::uint32_t>(i));
  }
  std::sort(index_of_.begin(), index_of_.end());
  for (std::size_t i = 1; i < count; ++i) {
    if (index_of_[i].first == index_of_[i - 1].first) {
      // Repeated: each instance goes through the removals and copies.
      index_of_.clear();
      index_of_.shrink_to_fit();
      return;
    }
  }
  distinct_ = true;
}

std::uint32_t GffTemplateFields::IndexOf(std::uint32_t label_id) const {
  const auto found = std::lower_bound(index_of_.begin(), index_of_.end(),
                                      std::pair<std::uint32_t, std::uint32_t>(label_id, 0));
  return found != index_of_.end() && found->first == label_id ? found->second : kNoField;
}

}  // namespace kestrane
