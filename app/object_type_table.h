// The kinds of placed objects the tool refreshes, in processing order.
#ifndef KESTRANE_APP_OBJECT_TYPE_TABLE_H_
#define KESTRANE_APP_OBJECT_TYPE_TABLE_H_

#include <cstddef>
#include <cstdint>

#include "common/res_ref.h"

namespace kestrane {

struct ObjectTypeRow {
  std::uint32_t type_bit;           // shift count of the kind's bit in the object-type mask
  const char* type_name;            // what -objecttype accepts
  const char* instance_list_label;  // the .git list that holds placed objects of this kind
  ResType template_type;            // the type of the kind's templates (blueprints)
};

inline constexpr std::size_t kObjectTypeCount = 14;
extern const ObjectTypeRow kObjectTypeTable[kObjectTypeCount];

}  // namespace kestrane

#endif  // KESTRANE_APP_OBJECT_TYPE_TABLE_H_
