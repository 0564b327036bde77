// The one hash map type used throughout, so that its implementation can be
// changed in a single place: Abseil's flat map (Debian's libabsl-dev), which
// keeps its entries in one array and finds most in one probe of it, where a
// run's lookups of template names, resources and labels by the hundred
// thousand pay for a standard map's separate node per entry; the standard
// map where the build has no Abseil (the Windows cross build). Neither keeps
// an order, and a flat map moves its entries when it grows: no code
// iterates one for output or holds a reference to an entry across an
// insertion.
#ifndef KESTRANE_COMMON_HASH_MAP_H_
#define KESTRANE_COMMON_HASH_MAP_H_

#include <functional>
#include <string>
#include <string_view>

#if KESTRANE_FLAT_HASH_MAP
#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>
#else
#include <unordered_map>
#endif

namespace kestrane {

#if KESTRANE_FLAT_HASH_MAP
// Abseil's hash mixes what std::hash leaves as it is (small integers).
template <class Key, class Value, class Hash = absl::Hash<Key>, class Equal = std::equal_to<Key>>
using HashMap = absl::flat_hash_map<Key, Value, Hash, Equal>;
#else
template <class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>>
using HashMap = std::unordered_map<Key, Value, Hash, Equal>;
#endif

// Text keys looked up by any form of text, without making a string of it.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
template <class Value>
using TextMap = HashMap<std::string, Value, TextHash, std::equal_to<>>;

}  // namespace kestrane

#endif  // KESTRANE_COMMON_HASH_MAP_H_
