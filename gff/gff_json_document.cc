#include "gff/gff_json_document.h"

#include <algorithm>

#include "gff/gff_format.h"

namespace kestrane {
namespace {

// Views, so that a name is told from the others by its length first.
constexpr std::string_view kTypeViews[] = {
    "byte",  "char",   "word",       "short",  "dword",         "int",  "dword64", "int64",
    "float", "double", "cexostring", "resref", "cexolocstring", "void", "struct",  "list"};
constexpr const char* kTypeNames[] = {
    "byte",  "char",   "word",       "short",  "dword",         "int",  "dword64", "int64",
    "float", "double", "cexostring", "resref", "cexolocstring", "void", "struct",  "list"};

}  // namespace

const char* GffJsonTypeName(std::uint32_t type) {
  return type <= kGffList ? kTypeNames[type] : nullptr;
}

bool GffJsonTypeFromName(std::string_view name, std::uint32_t* type) {
  // Length and first letter tell all names but a few apart before any
  // comparison of the text.
  if (name.empty()) return false;
  for (std::uint32_t i = 0; i <= kGffList; ++i) {
    if (kTypeViews[i].size() == name.size() && kTypeViews[i][0] == name[0] &&
        kTypeViews[i] == name) {
      *type = i;
      return true;
    }
  }
  return false;
}

bool GffJsonStructsEqual(const GffJsonStruct& a, const GffJsonStruct& b) {
  if (a.id != b.id || a.fields.size() != b.fields.size()) return false;
  std::size_t i = 0;
  while (i < a.fields.size() && a.fields[i].label == b.fields[i].label) {
    if (!GffJsonFieldsEqual(a.fields[i], b.fields[i])) return false;
    ++i;
  }
  if (i == a.fields.size()) return true;
  // The same fields in another order (a refresh appends what it replaces).
  auto by_label = [](const GffJsonStruct& s) {
    std::vector<const GffJsonField*> fields;
    fields.reserve(s.fields.size());
    for (const GffJsonField& field : s.fields) fields.push_back(&field);
    std::stable_sort(
        fields.begin(), fields.end(),
        [](const GffJsonField* x, const GffJsonField* y) { return x->label < y->label; });
    return fields;
  };
  const std::vector<const GffJsonField*> sorted_a = by_label(a);
  const std::vector<const GffJsonField*> sorted_b = by_label(b);
  for (std::size_t k = 0; k < sorted_a.size(); ++k) {
    if (!GffJsonFieldsEqual(*sorted_a[k], *sorted_b[k])) return false;
  }
  return true;
}

bool GffJsonFieldsEqual(const GffJsonField& a, const GffJsonField& b) {
  if (a.type != b.type || a.bits != b.bits || a.label != b.label || a.text != b.text ||
      a.substrings != b.substrings || a.structs.size() != b.structs.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.structs.size(); ++i) {
    if (!GffJsonStructsEqual(a.structs[i], b.structs[i])) return false;
  }
  return true;
}

}  // namespace kestrane
