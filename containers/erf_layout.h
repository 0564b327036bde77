// The tables of an ERF archive as they stand in the file (header, localized
// strings, key records, resource list), kept as read so that the archive can
// be written again with nothing changed but what the writer is told to.
#ifndef KESTRANE_CONTAINERS_ERF_LAYOUT_H_
#define KESTRANE_CONTAINERS_ERF_LAYOUT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/file_reader.h"
#include "containers/erf_container.h"

namespace kestrane {

inline constexpr std::size_t kErfHeaderSize = 160;
inline constexpr std::size_t kErfResourceEntrySize = 8;

struct ErfResourceEntry {
  std::uint32_t OffsetToResource = 0;
  std::uint32_t ResourceSize = 0;
};

struct ErfLayout {
  std::size_t name_bytes = 32;  // 32 or 16
  std::array<std::uint8_t, kErfHeaderSize> header{};
  std::uint32_t OffsetToLocalizedString = 0;
  std::uint32_t LocalizedStringSize = 0;
  std::uint32_t OffsetToKeyList = 0;
  std::uint32_t OffsetToResourceList = 0;
  // EntryCount key records of name_bytes + 8 bytes each, as stored (the
  // ResourceID too, which is the key's position or 0).
  std::vector<std::uint8_t> key_records;
  std::vector<ErfResourceEntry> resources;  // resource i holds key i's data
  std::uint64_t file_size = 0;

  std::size_t key_size() const { return name_bytes + 8; }
  std::size_t entry_count() const { return resources.size(); }
  const std::uint8_t* key(std::size_t index) const {
    return key_records.data() + index * key_size();
  }
};

// Reads the tables of the archive that |reader| (unmapped, at offset 0) has
// open, |file_size| bytes long. Refuses what the ERF container refuses, with
// its messages, and besides: localized strings outside the file ("ERF
// localized strings exceed file size"), tables that overlap the header or
// each other ("ERF tables overlap"), resource data that overlaps the tables
// or other resource data ("ERF resources overlap"), since an archive written
// again from such tables would not hold the same resources.
ErfLayout ReadErfLayout(FileReader* reader, std::uint64_t file_size, ErfNameWidth width);

// Offsets of the layout the writer lays archives out in: header, localized
// strings, key list, resource list, then each resource's data in key order
// with nothing between.
struct ErfCanonicalOffsets {
  std::uint64_t localized_strings = 0;
  std::uint64_t key_list = 0;
  std::uint64_t resource_list = 0;
  std::uint64_t data = 0;  // where the first resource's data begins
};
ErfCanonicalOffsets CanonicalOffsets(const ErfLayout& layout);

// True when the archive already lies in that layout, so that writing it
// again unchanged gives the same bytes.
bool IsCanonical(const ErfLayout& layout);

}  // namespace kestrane

#endif  // KESTRANE_CONTAINERS_ERF_LAYOUT_H_
