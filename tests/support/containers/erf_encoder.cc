// Lays out an ERF archive the way the game's tools do: header, localized
// strings, key list, resource list, then the resource data in key order;
// or, when asked, with filler between the parts and the data out of order.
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

// Cuts text longer than the field and adds no terminator; after shorter text the buffer's zeros
// remain as padding.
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
  const std::size_t pad = options.padding;

  std::size_t strings_size = 0;
  for (const LocalizedString& string : options.strings) strings_size += 8 + string.text.size();
  const std::size_t strings_at = kHeaderSize + pad;
  const std::size_t key_list = strings_at + strings_size + (strings_size != 0 ? pad : 0);
  const std::size_t resource_list = key_list + count * key_size + pad;
  std::size_t total = resource_list + count * 8 + pad;
  for (const Entry& entry : entries) total += entry.data.size() + pad;
  std::vector<std::uint8_t> out(total, 0);
  // Filler that no field would hold by chance.
  std::fill(out.begin() + kHeaderSize, out.end(), pad != 0 ? 0xA5 : 0);
  std::fill(out.begin() + key_list, out.begin() + resource_list + count * 8, 0);

  PutText(&out, 0, options.file_type, 4);
  PutText(&out, 4, options.version, 4);
  PutU32(&out, 8, static_cast<std::uint32_t>(options.strings.size()));
  PutU32(&out, 12, static_cast<std::uint32_t>(strings_size));
  PutU32(&out, 16, static_cast<std::uint32_t>(count));
  PutU32(&out, 20, static_cast<std::uint32_t>(strings_at));
  PutU32(&out, 24, static_cast<std::uint32_t>(key_list));
  PutU32(&out, 28, static_cast<std::uint32_t>(resource_list));
  PutU32(&out, 32, options.build_year);
  PutU32(&out, 36, options.build_day);
  PutU32(&out, 40, options.description_strref);

  std::size_t at = strings_at;
  for (const LocalizedString& string : options.strings) {
    PutU32(&out, at, string.language_id);
    PutU32(&out, at + 4, static_cast<std::uint32_t>(string.text.size()));
    std::memcpy(out.data() + at + 8, string.text.data(), string.text.size());
    at += 8 + string.text.size();
  }

  std::size_t data_offset = resource_list + count * 8 + pad;
  for (std::size_t n = 0; n < count; ++n) {
    const std::size_t i = options.data_reversed ? count - 1 - n : n;
    const Entry& entry = entries[i];
    const std::size_t key = key_list + i * key_size;
    PutText(&out, key, entry.name, name_width);
    PutU32(&out, key + name_width, options.zero_resource_ids ? 0 : static_cast<std::uint32_t>(i));
    PutU16(&out, key + name_width + 4, entry.type);
    PutU16(&out, key + name_width + 6, 0);

    const std::size_t resource = resource_list + i * 8;
    PutU32(&out, resource, static_cast<std::uint32_t>(data_offset));
    PutU32(&out, resource + 4, static_cast<std::uint32_t>(entry.data.size()));
    if (!entry.data.empty())
      std::memcpy(out.data() + data_offset, entry.data.data(), entry.data.size());
    data_offset += entry.data.size() + pad;
  }
  return out;
}

}  // namespace erftest

}  // namespace kestrane
