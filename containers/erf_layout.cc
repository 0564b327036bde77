#include "containers/erf_layout.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "common/exception.h"
#include "containers/record_table_reader.h"

namespace kestrane {

namespace {

// Cap on the up-front reservation, as the container has it.
constexpr std::uint64_t kReserveCap = 1048576;

// A part of the file, [begin, end).
struct Span {
  std::uint64_t begin;
  std::uint64_t end;
};

bool Overlaps(const std::vector<Span>& sorted) {
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i].begin < sorted[i - 1].end) return true;
  return false;
}

void SortByBegin(std::vector<Span>* spans) {
  std::sort(spans->begin(), spans->end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin; });
}

void ReadKeys(FileReader* reader, std::uint64_t file_size, std::uint32_t count, ErfLayout* layout) {
  const std::size_t key_size = layout->key_size();
  layout->key_records.reserve(ReserveCount(count, kReserveCap, file_size, key_size) * key_size);
  RecordTableReader table(reader, file_size, key_size, count, "Key");
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* record = table.Next();
    const std::uint32_t resource_id = LoadU32(record + layout->name_bytes);
    if (resource_id != i && resource_id != 0) throw RuntimeError("Key.ResourceID mismatch");
    layout->key_records.insert(layout->key_records.end(), record, record + key_size);
  }
}

void ReadResources(FileReader* reader, std::uint64_t file_size, std::uint32_t count,
                   ErfLayout* layout) {
  // The container measures resources against the size's low 32 bits.
  const std::uint32_t size32 = static_cast<std::uint32_t>(file_size);
  layout->resources.reserve(ReserveCount(count, kReserveCap, file_size, kErfResourceEntrySize));
  RecordTableReader table(reader, file_size, kErfResourceEntrySize, count, "Entry");
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* record = table.Next();
    const ErfResourceEntry entry{LoadU32(record), LoadU32(record + 4)};
    const std::uint32_t end = entry.OffsetToResource + entry.ResourceSize;
    if (end < entry.OffsetToResource) throw RuntimeError("Entry.OffsetToResource overflow");
    if (std::uint64_t{entry.OffsetToResource} + entry.ResourceSize > size32)
      throw RuntimeError("ERF entry exceeds file size");
    layout->resources.push_back(entry);
  }
}

// The header and the tables, sorted; throws when two of them share bytes.
std::vector<Span> TableSpans(const ErfLayout& layout) {
  std::vector<Span> spans{{0, kErfHeaderSize}};
  const std::uint64_t count = layout.entry_count();
  if (layout.LocalizedStringSize != 0)
    spans.push_back({layout.OffsetToLocalizedString,
                     std::uint64_t{layout.OffsetToLocalizedString} + layout.LocalizedStringSize});
  if (count != 0) {
    spans.push_back({layout.OffsetToKeyList, layout.OffsetToKeyList + count * layout.key_size()});
    spans.push_back(
        {layout.OffsetToResourceList, layout.OffsetToResourceList + count * kErfResourceEntrySize});
  }
  SortByBegin(&spans);
  if (Overlaps(spans)) throw RuntimeError("ERF tables overlap");
  return spans;
}

void CheckResourcesApart(const ErfLayout& layout, std::vector<Span> spans) {
  spans.reserve(spans.size() + layout.entry_count());
  for (const ErfResourceEntry& entry : layout.resources) {
    if (entry.ResourceSize == 0) continue;
    spans.push_back(
        {entry.OffsetToResource, std::uint64_t{entry.OffsetToResource} + entry.ResourceSize});
  }
  SortByBegin(&spans);
  if (Overlaps(spans)) throw RuntimeError("ERF resources overlap");
}

}  // namespace

ErfLayout ReadErfLayout(FileReader* reader, std::uint64_t file_size, ErfNameWidth width) {
  ErfLayout layout;
  layout.name_bytes = width == ErfNameWidth::kShort16 ? 16 : 32;
  layout.file_size = file_size;
  reader->ReadFile(layout.header.data(), kErfHeaderSize, "Header");
  const std::uint8_t* header = layout.header.data();
  layout.LocalizedStringSize = LoadU32(header + 12);
  const std::uint32_t entry_count = LoadU32(header + 16);
  layout.OffsetToLocalizedString = LoadU32(header + 20);
  layout.OffsetToKeyList = LoadU32(header + 24);
  layout.OffsetToResourceList = LoadU32(header + 28);

  reader->SeekOffset(layout.OffsetToKeyList, "OffsetToKeyList");
  ReadKeys(reader, file_size, entry_count, &layout);
  reader->SeekOffset(layout.OffsetToResourceList, "OffsetToResourceList");
  ReadResources(reader, file_size, entry_count, &layout);

  if (std::uint64_t{layout.OffsetToLocalizedString} + layout.LocalizedStringSize > file_size)
    throw RuntimeError("ERF localized strings exceed file size");
  CheckResourcesApart(layout, TableSpans(layout));
  return layout;
}

ErfCanonicalOffsets CanonicalOffsets(const ErfLayout& layout) {
  ErfCanonicalOffsets offsets;
  offsets.localized_strings = kErfHeaderSize;
  offsets.key_list = offsets.localized_strings + layout.LocalizedStringSize;
  offsets.resource_list =
      offsets.key_list + std::uint64_t{layout.entry_count()} * layout.key_size();
  offsets.data =
      offsets.resource_list + std::uint64_t{layout.entry_count()} * kErfResourceEntrySize;
  return offsets;
}

bool IsCanonical(const ErfLayout& layout) {
  const ErfCanonicalOffsets offsets = CanonicalOffsets(layout);
  if (layout.OffsetToLocalizedString != offsets.localized_strings ||
      layout.OffsetToKeyList != offsets.key_list ||
      layout.OffsetToResourceList != offsets.resource_list)
    return false;
  std::uint64_t at = offsets.data;
  for (const ErfResourceEntry& entry : layout.resources) {
    if (entry.OffsetToResource != at) return false;
    at += entry.ResourceSize;
  }
  return at == layout.file_size;
}

}  // namespace kestrane
