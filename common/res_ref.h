// Resource names and type codes, as the game's data identifies resources.
#ifndef KESTRANE_COMMON_RES_REF_H_
#define KESTRANE_COMMON_RES_REF_H_

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/ascii.h"

namespace kestrane {

// A resource name in a fixed 32-byte field, zero padded; a 32-character name
// has no terminator. Compared over all 32 bytes.
struct ResRef {
  char ref_str[32];
  bool operator==(const ResRef& other) const {
    return std::memcmp(ref_str, other.ref_str, sizeof(ref_str)) == 0;
  }
};

// The first game's 16-byte resource name.
struct ShortResRef {
  char ref_str[16];
  bool operator==(const ShortResRef& other) const {
    return std::memcmp(ref_str, other.ref_str, sizeof(ref_str)) == 0;
  }
};

using ResType = std::uint16_t;
inline constexpr ResType kInvalidResType = 0xFFFF;

// Resource types that the system names directly.
inline constexpr ResType kResTypeAre = 2012;
inline constexpr ResType kResTypeIfo = 2014;
inline constexpr ResType kResTypeGit = 2023;
inline constexpr ResType kResTypeCam = 3008;

// "???" for a code outside the type table.
const char* ResTypeToExtension(ResType type);
// kInvalidResType unless the text is exactly one of the table's extensions
// (any letter case).
ResType ExtToResType(const char* extension);

// First 32 characters of |text|, lower-cased, zero padded.
ResRef MakeResRef(const std::string& text);
ResRef MakeResRef(const char* text);
// Widens a 16-byte name to 32 bytes.
ResRef MakeResRef(const ShortResRef& name);
// The name up to its first zero byte (at most 32 characters), lower-cased.
std::string ResRefToString(const ResRef& name);
// The same into |text|, whose storage is reused: for names taken one after
// the other.
void ResRefToString(const ResRef& name, std::string* text);
// True when the first 16 bytes agree.
bool EqualsShortResRef(const ResRef& name, const ShortResRef& short_name);

// Throws RuntimeError when the name could leave its directory or names
// a DOS device.
void ValidateResourceName(const std::string& name);

}  // namespace kestrane

#endif  // KESTRANE_COMMON_RES_REF_H_
