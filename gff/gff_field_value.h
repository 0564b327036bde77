// The values of a writer field, read from its value bytes as the format
// stores them: integers and floats of their size, strings and resource
// names after their length, localized strings with their STRREF and
// substrings, void data after its length. Each is absent when the field has
// another type or its bytes do not hold a value of the type.
#ifndef KESTRANE_GFF_GFF_FIELD_VALUE_H_
#define KESTRANE_GFF_GFF_FIELD_VALUE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gff/gff_writer.h"

namespace kestrane {

struct GffLocalizedSubstring {
  std::uint32_t id = 0;  // language * 2 + gender
  std::string text;
};

struct GffLocalizedString {
  static constexpr std::uint32_t kNoStrRef = 0xFFFFFFFF;
  std::uint32_t str_ref = kNoStrRef;
  // The substrings in stored order, up to the first that does not fit the
  // value bytes.
  std::vector<GffLocalizedSubstring> substrings;
};

// BYTE, WORD, DWORD and DWORD64 fields.
std::optional<std::uint64_t> GffUnsignedValue(const GffFieldNode& field);
// CHAR, SHORT, INT and INT64 fields.
std::optional<std::int64_t> GffSignedValue(const GffFieldNode& field);
// FLOAT and DOUBLE fields.
std::optional<double> GffRealValue(const GffFieldNode& field);
// FLOAT fields, as stored.
std::optional<float> GffFloatValue(const GffFieldNode& field);
// CExoString and CResRef fields: the bytes of the text.
std::optional<std::string> GffTextValue(const GffFieldNode& field);
// CExoLocString fields.
std::optional<GffLocalizedString> GffLocalizedStringValue(const GffFieldNode& field);
// VOID fields: the data after its length.
std::optional<std::vector<std::uint8_t>> GffVoidValue(const GffFieldNode& field);

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_FIELD_VALUE_H_
