// The one hash map type used throughout, so that its implementation can be
// changed in a single place.
#ifndef KESTRANE_COMMON_HASH_MAP_H_
#define KESTRANE_COMMON_HASH_MAP_H_

#include <functional>
#include <unordered_map>

namespace kestrane {

template <class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>>
using HashMap = std::unordered_map<Key, Value, Hash, Equal>;

}  // namespace kestrane

#endif  // KESTRANE_COMMON_HASH_MAP_H_
