// GFF V3.2 bytes as the JSON text that source trees hold, for fixtures. It
// shares no code with the product: it reads the bytes on its own and
// prints floats the several ways that tools in the wild print them.
#ifndef KESTRANE_TESTS_SUPPORT_GFF_GFF_JSON_ENCODER_H_
#define KESTRANE_TESTS_SUPPORT_GFF_GFF_JSON_ENCODER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kestrane {
namespace gfftest {

struct JsonStyle {
  // Strings as the raw Windows-1252 bytes instead of UTF-8.
  bool raw_bytes = false;
  // Floats printed in turn as: shortest that reads back, nine digits, the
  // double of the float with 17 digits, and an exponent of three digits
  // (-5.222045729169622e-006); false for the shortest only.
  bool mixed_floats = false;
};

// Throws std::runtime_error for bytes that are not a GFF file it can read.
std::string GffToJson(const std::vector<std::uint8_t>& gff, const JsonStyle& style = {});

}  // namespace gfftest
}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_GFF_GFF_JSON_ENCODER_H_
