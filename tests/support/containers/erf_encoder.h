// An ERF archive encoder for test fixtures (both name widths).
#ifndef KESTRANE_TESTS_SUPPORT_CONTAINERS_ERF_ENCODER_H_
#define KESTRANE_TESTS_SUPPORT_CONTAINERS_ERF_ENCODER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace erftest {

struct Entry {
  std::string name;  // stored as given (not lower-cased), cut to the width
  std::uint16_t type = 0;
  std::vector<std::uint8_t> data;
};

struct EncodeOptions {
  int name_width = 32;             // 32 (second game) or 16 (first game)
  std::string file_type = "HAK ";  // "MOD ", "ERF ", ...
  std::string version = "V3.2";    // "V1.0" for the first game
};

std::vector<std::uint8_t> Encode(const std::vector<Entry>& entries,
                                 const EncodeOptions& options = {});

}  // namespace erftest

#endif  // KESTRANE_TESTS_SUPPORT_CONTAINERS_ERF_ENCODER_H_
