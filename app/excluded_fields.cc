#include "app/excluded_fields.h"

#include <algorithm>

#include "platform/ascii.h"

namespace kestrane {

// The labels a builder sets on placed copies on purpose: identities, names
// and transitions, and every kind's local variables.
const char* const kBuilderKeeps[] = {
    "door:Tag",
    "door:LinkedTo",
    "door:LinkedToFlags",
    "door:LinkedToModule",
    "door:TransitionDestin",
    "door:LocName",
    "waypoint:Tag",
    "waypoint:LocalizedName",
    "creature:Tag",
    "creature:FirstName",
    "creature:LastName",
    "placeable:Tag",
    "placeable:LocName",
    "store:Tag",
    "store:LocName",
    "trigger:Tag",
    "trigger:LocName",
    "trigger:LinkedTo",
    "VarTable",
};
const std::size_t kBuilderKeepCount = sizeof(kBuilderKeeps) / sizeof(kBuilderKeeps[0]);

ExcludedFields::ExcludedFields(const std::vector<std::string>& given, bool keep_builder) {
  std::vector<std::string> all = given;
  if (keep_builder) all.insert(all.end(), kBuilderKeeps, kBuilderKeeps + kBuilderKeepCount);
  for (const std::string& value : all) {
    const ObjectTypeRow* row = nullptr;
    std::string label;
    if (Split(value, &row, &label)) Add(row, label);
  }
}

const std::vector<std::string>& ExcludedFields::For(const ObjectTypeRow& row) const {
  return by_row_[static_cast<std::size_t>(&row - kObjectTypeTable)];
}

void ExcludedFields::Add(const ObjectTypeRow* row, const std::string& label) {
  for (std::size_t i = 0; i < kObjectTypeCount; ++i) {
    if (row != nullptr && row != &kObjectTypeTable[i]) continue;
    std::vector<std::string>& labels = by_row_[i];
    if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
  }
}

bool ExcludedFields::Split(const std::string& given, const ObjectTypeRow** row,
                           std::string* label) {
  const std::size_t colon = given.find(':');
  *row = nullptr;
  if (colon == std::string::npos) {
    *label = given;
    return true;
  }
  const std::string kind = given.substr(0, colon);
  for (const ObjectTypeRow& candidate : kObjectTypeTable) {
    if (AsciiEqualsIgnoreCase(kind, candidate.type_name)) {
      *row = &candidate;
      *label = given.substr(colon + 1);
      return true;
    }
  }
  return false;
}

bool ExcludedFields::AnyPerKind(const std::vector<std::string>& given, bool keep_builder) {
  return keep_builder || std::any_of(given.begin(), given.end(), [](const std::string& value) {
           return value.find(':') != std::string::npos;
         });
}

std::string ExcludedFields::LabelOf(const std::string& given) {
  const ObjectTypeRow* row = nullptr;
  std::string label;
  return Split(given, &row, &label) ? label : given;
}

}  // namespace kestrane
