// A TLK talk-table encoder for test fixtures.
#ifndef KESTRANE_TESTS_SUPPORT_TLK_TLK_ENCODER_H_
#define KESTRANE_TESTS_SUPPORT_TLK_TLK_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrane {

namespace tlktest {

struct Entry {
  std::uint32_t flags = 1;  // bit 0: the entry has text
  std::string text;
};

// Header, entries, then the texts in entry order.
std::vector<std::uint8_t> Encode(const std::vector<Entry>& entries);
// Convenience: every string with flags 1.
std::vector<std::uint8_t> Encode(const std::vector<std::string>& strings);

// For files that break the layout on purpose.
struct EncodeOptions {
  std::string file_type = "TLK ";     // 4 bytes, padded or cut
  std::string file_version = "V3.0";  // 4 bytes, padded or cut
  std::uint32_t language_id = 0;
  // StringCount as written; by default the number of entries. The records
  // written are always those of |entries|.
  std::optional<std::uint32_t> string_count;
  // StringEntriesOffset as written; by default just past the records.
  std::optional<std::uint32_t> string_entries_offset;
};
std::vector<std::uint8_t> Encode(const std::vector<Entry>& entries, const EncodeOptions& options);

// Byte offsets of the header fields and of one record's fields.
inline constexpr std::size_t kHeaderSize = 20;
inline constexpr std::size_t kRecordSize = 40;
inline constexpr std::size_t kStringCountOffset = 12;
inline constexpr std::size_t kStringEntriesOffsetOffset = 16;
inline constexpr std::size_t RecordOffset(std::size_t index) {
  return kHeaderSize + index * kRecordSize;
}
inline constexpr std::size_t kRecordFlags = 0;
inline constexpr std::size_t kRecordOffsetToString = 28;
inline constexpr std::size_t kRecordStringSize = 32;

// Overwrites a little-endian 32-bit value in |bytes| at |offset|.
void PutU32(std::vector<std::uint8_t>* bytes, std::size_t offset, std::uint32_t value);

}  // namespace tlktest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_TLK_TLK_ENCODER_H_
