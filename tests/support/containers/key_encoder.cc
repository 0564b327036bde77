#include "support/containers/key_encoder.h"

#include <algorithm>
#include <cstring>

namespace kestrane {

namespace keytest {
namespace {

void PutU16(std::vector<std::uint8_t>* out, std::size_t at, std::uint16_t value) {
  (*out)[at] = static_cast<std::uint8_t>(value);
  (*out)[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::vector<std::uint8_t>* out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutText(std::vector<std::uint8_t>* out, std::size_t at, const std::string& text,
             std::size_t width) {
  std::memcpy(out->data() + at, text.data(), std::min(text.size(), width));
}

}  // namespace

// Needs at least the first 24 bytes of an encoded file. If a test has overwritten the table offset
// at byte 20, the result follows the new value.
std::size_t KeyEntryOffset(const std::vector<std::uint8_t>& encoded, std::size_t index) {
  std::uint32_t table = 0;
  for (int i = 3; i >= 0; --i) table = (table << 8) | encoded[20 + i];
  return table + index * kKeyEntrySize;
}

std::vector<std::uint8_t> Encode(const std::vector<Bif>& bifs, const std::vector<Key>& keys,
                                 const EncodeOptions& options) {
  std::size_t names_offset = BifEntryOffset(bifs.size());
  std::size_t key_table = names_offset;
  // One more byte per name for its terminating zero, so "a.bif" takes 6.
  for (const Bif& bif : bifs) key_table += bif.filename.size() + 1;
  std::vector<std::uint8_t> out(key_table + keys.size() * kKeyEntrySize, 0);

  PutText(&out, 0, options.file_type, 4);
  PutText(&out, 4, options.version, 4);
  PutU32(&out, 8, static_cast<std::uint32_t>(bifs.size()));
  PutU32(&out, 12, static_cast<std::uint32_t>(keys.size()));
  PutU32(&out, 16, static_cast<std::uint32_t>(kHeaderSize));
  PutU32(&out, 20, static_cast<std::uint32_t>(key_table));

  for (std::size_t i = 0; i < bifs.size(); ++i) {
    const Bif& bif = bifs[i];
    const std::size_t entry = BifEntryOffset(i);
    // A negative filename_size asks for the true size, terminator included. Any other value
    // changes only the stored field: for "a.bif", -1 stores 6 and 200 stores 200, but the next
    // name still starts 6 bytes later.
    const std::size_t stored_size = bif.filename_size >= 0
                                        ? static_cast<std::size_t>(bif.filename_size)
                                        : bif.filename.size() + 1;
    PutU32(&out, entry, 0);  // BIF file size: the game does not rely on it
    PutU32(&out, entry + 4, static_cast<std::uint32_t>(names_offset));
    PutU16(&out, entry + 8, static_cast<std::uint16_t>(stored_size));
    PutU16(&out, entry + 10, bif.drives);
    PutText(&out, names_offset, bif.filename, bif.filename.size());
    // Steps over the terminator, which the zero-filled buffer already holds.
    names_offset += bif.filename.size() + 1;
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::size_t entry = key_table + i * kKeyEntrySize;
    // A name of 16 characters fills the field and has no terminator; a longer one is cut.
    PutText(&out, entry, keys[i].name, 16);
    PutU16(&out, entry + 16, keys[i].type);
    // The ID follows the 2-byte type directly, at an offset that need not be aligned, which
    // byte-by-byte writing allows.
    PutU32(&out, entry + 18, keys[i].res_id);
  }
  return out;
}

}  // namespace keytest

}  // namespace kestrane
