#include "support/containers/bif_encoder.h"

#include <algorithm>
#include <cstring>

namespace kestrane {

namespace biftest {

void PutU16(std::vector<std::uint8_t>* bytes, std::size_t at, std::uint16_t value) {
  (*bytes)[at] = static_cast<std::uint8_t>(value);
  (*bytes)[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::vector<std::uint8_t>* bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Starts from the highest byte: 34 12 00 00 (hex) reads as 0x1234.
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[at + i];
  return value;
}

std::vector<std::uint8_t> Encode(const std::vector<Resource>& resources,
                                 const EncodeOptions& options) {
  // The data begins where the table ends: with two resources, 20 + 2 * 16 = 52.
  std::size_t data_offset = EntryOffset(resources.size());
  std::size_t total = data_offset;
  for (const Resource& resource : resources) total += resource.data.size();
  // The zero fill also pads a file type or version shorter than four characters.
  std::vector<std::uint8_t> out(total, 0);

  std::memcpy(out.data(), options.file_type.data(),
              std::min<std::size_t>(4, options.file_type.size()));
  std::memcpy(out.data() + 4, options.version.data(),
              std::min<std::size_t>(4, options.version.size()));
  PutU32(&out, 8, static_cast<std::uint32_t>(resources.size()));
  PutU32(&out, 12, 0);  // no fixed resources
  PutU32(&out, 16, static_cast<std::uint32_t>(kHeaderSize));

  for (std::size_t i = 0; i < resources.size(); ++i) {
    const Resource& resource = resources[i];
    const std::size_t entry = EntryOffset(i);
    // The table index sits in the low 20 bits: index 3 with high bits 2 gives 0x200003.
    PutU32(&out, entry, static_cast<std::uint32_t>(i) | (resource.id_high_bits << 20));
    PutU32(&out, entry + 4, static_cast<std::uint32_t>(data_offset));
    PutU32(&out, entry + 8, static_cast<std::uint32_t>(resource.data.size()));
    PutU32(&out, entry + 12, resource.type);
    // An empty vector may have a null data(), which memcpy must not be given. The entry is still
    // written, with the same offset as the next resource.
    if (!resource.data.empty())
      std::memcpy(out.data() + data_offset, resource.data.data(), resource.data.size());
    data_offset += resource.data.size();
  }
  return out;
}

}  // namespace biftest

}  // namespace kestrane
