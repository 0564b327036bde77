// A TLK talk-table encoder for test fixtures.
#ifndef KESTRANE_TESTS_SUPPORT_GFF_TLK_ENCODER_H_
#define KESTRANE_TESTS_SUPPORT_GFF_TLK_ENCODER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tlktest {

struct Entry {
  std::uint32_t flags = 1;  // bit 0: the entry has text
  std::string text;
};

// Header, entries, then the texts in entry order.
std::vector<std::uint8_t> Encode(const std::vector<Entry>& entries);
// Convenience: every string with flags 1.
std::vector<std::uint8_t> Encode(const std::vector<std::string>& strings);

}  // namespace tlktest

#endif  // KESTRANE_TESTS_SUPPORT_GFF_TLK_ENCODER_H_
