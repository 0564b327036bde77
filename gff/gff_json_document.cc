#include "gff/gff_json_document.h"

#include <algorithm>

#include "gff/gff_format.h"

namespace kestrane {
namespace {

// The names as views, compared with a name read from a text.
constexpr std::string_view kTypeViews[] = {
    "byte",  "char",   "word",       "short",  "dword",         "int",  "dword64", "int64",
    "float", "double", "cexostring", "resref", "cexolocstring", "void", "struct",  "list"};
constexpr const char* kTypeNames[] = {
    "byte",  "char",   "word",       "short",  "dword",         "int",  "dword64", "int64",
    "float", "double", "cexostring", "resref", "cexolocstring", "void", "struct",  "list"};

// Each name's slot in a table of 64, from its length and its first and last
// letters: a name is compared with the one name of its slot only.
constexpr std::size_t TypeSlot(std::string_view name) {
  return (2 * name.size() + static_cast<unsigned char>(name.front()) +
          2 * static_cast<unsigned char>(name.back())) %
         64;
}
struct TypeSlots {
  std::uint8_t type_plus_one[64] = {};
  bool distinct = true;
};
constexpr TypeSlots MakeTypeSlots() {
  TypeSlots slots;
  for (std::uint32_t i = 0; i <= kGffList; ++i) {
    std::uint8_t& slot = slots.type_plus_one[TypeSlot(kTypeViews[i])];
    if (slot != 0) slots.distinct = false;
    slot = static_cast<std::uint8_t>(i + 1);
  }
  return slots;
}
constexpr TypeSlots kTypeSlots = MakeTypeSlots();
static_assert(kTypeSlots.distinct, "two type names share a slot");

}  // namespace

const char* GffJsonTypeName(std::uint32_t type) {
  return type <= kGffList ? kTypeNames[type] : nullptr;
}

bool GffJsonTypeFromName(std::string_view name, std::uint32_t* type) {
  if (name.empty()) return false;
  const std::uint8_t type_plus_one = kTypeSlots.type_plus_one[TypeSlot(name)];
  if (type_plus_one == 0 || kTypeViews[type_plus_one - 1] != name) return false;
  *type = type_plus_one - 1u;
  return true;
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
