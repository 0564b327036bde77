// Lays out an ERF archive the way the game's tools do: header, key list,
// resource list, then the resource data in key order.
#include "support/containers/erf_encoder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kestrane {

namespace erftest {
namespace {

void PutU16(std::vector<std::uint8_t>* out, std::size_t at, std::uint16_t value) {
  (*out)[at] = static_cast<std::uint8_t>(value);
  (*out)[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutText(std::vector<std::uint8_t>* out, std::size_t at, const std::string& text,
             std::size_t width) {
  std::memcpy(out->data() + at, text.data(), std::min(text.size(), width));
}

}  // namespace

void PutU32(std::vector<std::uint8_t>* out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::vector<std::uint8_t> Encode(const std::vector<Entry>& entries, const EncodeOptions& options) {
  if (options.name_width != 32 && options.name_width != 16)
    throw std::invalid_argument("ERF name width must be 16 or 32");
  const std::size_t name_width = static_cast<std::size_t>(options.name_width);
  const std::size_t key_size = name_width + 8;
  const std::size_t count = entries.size();
  const std::size_t key_list = kHeaderSize;
  const std::size_t resource_list = key_list + count * key_size;
  std::size_t data_offset = resource_list + count * 8;

  std::size_t total = data_offset;
  for (const Entry& entry : entries) total += entry.data.size();
  std::vector<std::uint8_t> out(total, 0);

  PutText(&out, 0, options.file_type, 4);
  PutText(&out, 4, options.version, 4);
  PutU32(&out, 16, static_cast<std::uint32_t>(count));
  PutU32(&out, 20, static_cast<std::uint32_t>(kHeaderSize));  // no localized strings
  PutU32(&out, 24, static_cast<std::uint32_t>(key_list));
  PutU32(&out, 28, static_cast<std::uint32_t>(resource_list));
  PutU32(&out, 40, 0xFFFFFFFFu);  // no description STRREF

  for (std::size_t i = 0; i < count; ++i) {
    const Entry& entry = entries[i];
    const std::size_t key = key_list + i * key_size;
    PutText(&out, key, entry.name, name_width);
    PutU32(&out, key + name_width, static_cast<std::uint32_t>(i));
    PutU16(&out, key + name_width + 4, entry.type);

    const std::size_t resource = resource_list + i * 8;
    PutU32(&out, resource, static_cast<std::uint32_t>(data_offset));
    PutU32(&out, resource + 4, static_cast<std::uint32_t>(entry.data.size()));
    if (!entry.data.empty())
      std::memcpy(out.data() + data_offset, entry.data.data(), entry.data.size());
    data_offset += entry.data.size();
  }
  return out;
}

}  // namespace erftest

}  // namespace kestrane
