// The labels that are never copied, per kind of object: -excludefield Tag
// keeps Tag on every kind, -excludefield door:LinkedTo on doors only, and
// -keep builder adds the labels builders usually set on placed copies.
#ifndef KESTRANE_APP_EXCLUDED_FIELDS_H_
#define KESTRANE_APP_EXCLUDED_FIELDS_H_

#include <string>
#include <vector>

#include "app/object_type_table.h"

namespace kestrane {

class ExcludedFields {
 public:
  // |given| are the -excludefield values in command-line order; each must
  // be a label or a kind and a label (see Split).
  ExcludedFields(const std::vector<std::string>& given, bool keep_builder);

  // The labels kept on instances of |row|'s kind, in the order given.
  const std::vector<std::string>& For(const ObjectTypeRow& row) const;

  // Splits "<kind>:<label>" where <kind> is an object type name (in any
  // letter case): |row| becomes its row. A value without a colon is a label
  // for every kind (|row| null). False for a colon after no type name.
  static bool Split(const std::string& given, const ObjectTypeRow** row, std::string* label);
  // The label part of a value that Split accepts.
  static std::string LabelOf(const std::string& given);
  // Whether any value names a kind, or a set is kept: only then do the
  // kinds' lists differ from the values as given.
  static bool AnyPerKind(const std::vector<std::string>& given, bool keep_builder);

 private:
  void Add(const ObjectTypeRow* row, const std::string& label);

  std::vector<std::string> by_row_[kObjectTypeCount];
};

// What -keep builder keeps, as "<kind>:<label>" or a plain label.
extern const char* const kBuilderKeeps[];
extern const std::size_t kBuilderKeepCount;

}  // namespace kestrane

#endif  // KESTRANE_APP_EXCLUDED_FIELDS_H_
