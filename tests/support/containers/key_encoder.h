// A KEY index file encoder for test fixtures.
#ifndef KESTRANE_TESTS_SUPPORT_CONTAINERS_KEY_ENCODER_H_
#define KESTRANE_TESTS_SUPPORT_CONTAINERS_KEY_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrane {

namespace keytest {

struct Bif {
  std::string filename;  // as the game stores it, e.g. "data\\2da.bif"
  std::uint16_t drives = 1;
  // Written as FilenameSize when set; otherwise the name's length plus its zero.
  int filename_size = -1;
};

struct Key {
  std::string name;  // cut to 16 bytes
  std::uint16_t type = 0;
  std::uint32_t res_id = 0;  // see ResId
};

inline constexpr std::uint32_t ResId(std::uint32_t bif_index, std::uint32_t resource_index) {
  return (bif_index << 20) | resource_index;
}

struct EncodeOptions {
  std::string file_type = "KEY ";
  std::string version = "V1  ";
};

// Layout: the 64-byte header, the BIF table right after it, the BIF names
// (each with a terminating zero), then the key table.
inline constexpr std::size_t kHeaderSize = 64;
inline constexpr std::size_t kBifEntrySize = 12;
inline constexpr std::size_t kKeyEntrySize = 22;
inline constexpr std::size_t BifEntryOffset(std::size_t index) {
  return kHeaderSize + index * kBifEntrySize;
}
// Offset of key |index| in an encoded file (read from its header).
std::size_t KeyEntryOffset(const std::vector<std::uint8_t>& encoded, std::size_t index);

std::vector<std::uint8_t> Encode(const std::vector<Bif>& bifs, const std::vector<Key>& keys,
                                 const EncodeOptions& options = {});

}  // namespace keytest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_CONTAINERS_KEY_ENCODER_H_
