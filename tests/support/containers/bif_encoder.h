// A BIF file encoder for test fixtures: variable resources only.
#ifndef KESTRANE_TESTS_SUPPORT_CONTAINERS_BIF_ENCODER_H_
#define KESTRANE_TESTS_SUPPORT_CONTAINERS_BIF_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrane {

namespace biftest {

struct Resource {
  std::uint32_t type = 0;  // stored whole in ResourceType
  std::vector<std::uint8_t> data;
  std::uint32_t id_high_bits = 0;  // goes into ID bits 20-31
};

struct EncodeOptions {
  std::string file_type = "BIFF";
  std::string version = "V1  ";
};

// Layout: the 20-byte header, the variable-resource table right after it,
// then the data of each resource in table order.
inline constexpr std::size_t kHeaderSize = 20;
inline constexpr std::size_t kEntrySize = 16;
inline constexpr std::size_t EntryOffset(std::size_t index) {
  return kHeaderSize + index * kEntrySize;
}

std::vector<std::uint8_t> Encode(const std::vector<Resource>& resources,
                                 const EncodeOptions& options = {});

// Little-endian patching, for tests that damage a field.
void PutU16(std::vector<std::uint8_t>* bytes, std::size_t at, std::uint16_t value);
void PutU32(std::vector<std::uint8_t>* bytes, std::size_t at, std::uint32_t value);
std::uint32_t GetU32(const std::vector<std::uint8_t>& bytes, std::size_t at);

}  // namespace biftest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_CONTAINERS_BIF_ENCODER_H_
