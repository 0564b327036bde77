// A resource's type and its name in the fixed 32-byte form, as the key of a
// hash map: forming one, hashing it and comparing it allocate nothing,
// where a text key of a 14-character name or longer takes a heap block each
// time a run's tens of thousands of names are indexed and looked up.
#ifndef KESTRANE_COMMON_TYPED_RES_REF_H_
#define KESTRANE_COMMON_TYPED_RES_REF_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/res_ref.h"

namespace kestrane {

struct TypedResRef {
  ResType type = kInvalidResType;
  ResRef name{};  // zero after its end

  bool operator==(const TypedResRef& other) const {
    return type == other.type && name == other.name;
  }
};

// |text| as a name, zero padded; false (and |key| unusable) when no name
// reads as it: longer than a name can be, or with a zero byte inside.
inline bool MakeTypedResRef(ResType type, std::string_view text, TypedResRef* key) {
  if (text.size() > sizeof(key->name.ref_str) || text.find('\0') != std::string_view::npos)
    return false;
  key->type = type;
  std::memset(key->name.ref_str, 0, sizeof(key->name.ref_str));
  std::memcpy(key->name.ref_str, text.data(), text.size());
  return true;
}

struct TypedResRefHash {
  std::size_t operator()(const TypedResRef& key) const {
    std::uint64_t words[sizeof(key.name.ref_str) / 8];
    std::memcpy(words, key.name.ref_str, sizeof(words));
    std::uint64_t hash = (key.type + 1) * 0x9E3779B97F4A7C15ull;
    for (const std::uint64_t word : words) {
      hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
      hash ^= hash >> 32;
    }
    // Both ends of the result mixed: flat maps take the low bits and the
    // high bits apart.
    hash *= 0xC4CEB9FE1A85EC53ull;
    return static_cast<std::size_t>(hash ^ (hash >> 29));
  }
};

}  // namespace kestrane

#endif  // KESTRANE_COMMON_TYPED_RES_REF_H_
