// The text under which the manager looks a resource up everywhere: the type
// in decimal, "T", then the name as given (2023Tarea001). Names are not
// folded here; callers pass them lower-cased.
#ifndef KESTRANE_RESMAN_RESOURCE_KEY_H_
#define KESTRANE_RESMAN_RESOURCE_KEY_H_

#include <cstddef>
#include <string>

#include "common/res_ref.h"

namespace kestrane {

using ResourceKey = std::string;

// Forms the key in |key|, reusing its storage.
inline void AssignResourceKey(ResType type, const char* name, std::size_t length,
                              ResourceKey* key) {
  *key = std::to_string(type);
  *key += 'T';
  key->append(name, length);
}

inline ResourceKey MakeResourceKey(ResType type, const std::string& name) {
  ResourceKey key;
  AssignResourceKey(type, name.data(), name.size(), &key);
  return key;
}

}  // namespace kestrane

#endif  // KESTRANE_RESMAN_RESOURCE_KEY_H_
