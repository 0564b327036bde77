// The one hash map type used throughout, so that its implementation can be
// changed in a single place.
#ifndef KESTRANE_COMMON_HASH_MAP_H_
#define KESTRANE_COMMON_HASH_MAP_H_

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kestrane {

template <class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>>
using HashMap = std::unordered_map<Key, Value, Hash, Equal>;

// Text keys looked up by any form of text, without making a string of it.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
template <class Value>
using TextMap = HashMap<std::string, Value, TextHash, std::equal_to<>>;

}  // namespace kestrane

#endif  // KESTRANE_COMMON_HASH_MAP_H_
