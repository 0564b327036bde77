#include "support/tlk/tlk_encoder.h"

namespace kestrane {

namespace tlktest {
namespace {

void AppendU32(std::vector<std::uint8_t>* bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    bytes->push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendTag(std::vector<std::uint8_t>* bytes, const std::string& tag) {
  // Always adds four bytes, so an odd tag cannot shift the later fields: "GFF" becomes "GFF ".
  for (std::size_t i = 0; i < 4; ++i)
    bytes->push_back(i < tag.size() ? static_cast<std::uint8_t>(tag[i]) : ' ');
}

}  // namespace

void PutU32(std::vector<std::uint8_t>* bytes, std::size_t offset, std::uint32_t value) {
  // A write past the end grows the buffer, filling any gap with zeros.
  if (bytes->size() < offset + 4) bytes->resize(offset + 4);
  for (int i = 0; i < 4; ++i) (*bytes)[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::vector<std::uint8_t> Encode(const std::vector<Entry>& entries, const EncodeOptions& options) {
  const auto count = static_cast<std::uint32_t>(entries.size());
  // The first byte after the records: 20 + 40 * 2 = 100 for two entries.
  const std::uint32_t texts_offset = static_cast<std::uint32_t>(kHeaderSize + kRecordSize * count);

  std::vector<std::uint8_t> bytes;
  AppendTag(&bytes, options.file_type);
  AppendTag(&bytes, options.file_version);
  AppendU32(&bytes, options.language_id);
  AppendU32(&bytes, options.string_count.value_or(count));
  AppendU32(&bytes, options.string_entries_offset.value_or(texts_offset));

  // Counted from the start of the text area, not of the file: "one" and "two" get 0 and 3.
  std::uint32_t text_offset = 0;
  for (const Entry& entry : entries) {
    AppendU32(&bytes, entry.flags);
    bytes.insert(bytes.end(), 16, 0);  // SoundResRef
    AppendU32(&bytes, 0);              // VolumeVariance
    AppendU32(&bytes, 0);              // PitchVariance
    AppendU32(&bytes, text_offset);
    // The size is written even when the flags say there is no text, and the text itself is still
    // appended below.
    AppendU32(&bytes, static_cast<std::uint32_t>(entry.text.size()));
    AppendU32(&bytes, 0);  // SoundLength
    text_offset += static_cast<std::uint32_t>(entry.text.size());
  }
  for (const Entry& entry : entries)
    bytes.insert(bytes.end(), entry.text.begin(), entry.text.end());
  return bytes;
}

std::vector<std::uint8_t> Encode(const std::vector<Entry>& entries) {
  return Encode(entries, EncodeOptions{});
}

std::vector<std::uint8_t> Encode(const std::vector<std::string>& strings) {
  std::vector<Entry> entries;
  entries.reserve(strings.size());
  for (const std::string& text : strings) entries.push_back(Entry{1, text});
  return Encode(entries);
}

}  // namespace tlktest

}  // namespace kestrane
