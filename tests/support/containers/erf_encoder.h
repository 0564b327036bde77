// An ERF archive encoder for test fixtures (both name widths).
#ifndef KESTRANE_TESTS_SUPPORT_CONTAINERS_ERF_ENCODER_H_
#define KESTRANE_TESTS_SUPPORT_CONTAINERS_ERF_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrane {

namespace erftest {

struct Entry {
  std::string name;  // stored as given (not lower-cased), cut to the width
  std::uint16_t type = 0;
  std::vector<std::uint8_t> data;
};

struct LocalizedString {
  std::uint32_t language_id = 0;
  std::string text;
};

struct EncodeOptions {
  int name_width = 32;             // 32 (second game) or 16 (first game)
  std::string file_type = "HAK ";  // "MOD ", "ERF ", ...
  std::string version = "V3.2";    // "V1.0" for the first game
  // The module description, stored after the header.
  std::vector<LocalizedString> strings;
  std::uint32_t build_year = 0;  // years since 1900
  std::uint32_t build_day = 0;
  std::uint32_t description_strref = 0xFFFFFFFFu;
  // Layouts that other tools leave: filler bytes after the header, after
  // each table and after each resource's data; the data stored from the
  // last key's to the first's; every key's ResourceID left 0.
  std::size_t padding = 0;
  bool data_reversed = false;
  bool zero_resource_ids = false;
};

std::vector<std::uint8_t> Encode(const std::vector<Entry>& entries,
                                 const EncodeOptions& options = {});

// Layout of an encoded archive without localized strings or padding, for
// tests that damage a field: the 160-byte header, the key list right after
// it, then the resource list, then the data of each entry in order.
inline constexpr std::size_t kHeaderSize = 160;
inline constexpr std::size_t KeyOffset(std::size_t index, int name_width = 32) {
  return kHeaderSize + index * (static_cast<std::size_t>(name_width) + 8);
}
// Offset of ResourceID in key |index|.
inline constexpr std::size_t ResourceIdOffset(std::size_t index, int name_width = 32) {
  return KeyOffset(index, name_width) + static_cast<std::size_t>(name_width);
}
// Offset of the resource entry |index| (OffsetToResource, then ResourceSize).
inline constexpr std::size_t ResourceEntryOffset(std::size_t count, std::size_t index,
                                                 int name_width = 32) {
  return KeyOffset(count, name_width) + index * 8;
}
void PutU32(std::vector<std::uint8_t>* bytes, std::size_t at, std::uint32_t value);

}  // namespace erftest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_CONTAINERS_ERF_ENCODER_H_
