// Writes an ERF archive again with the bytes of some of its resources
// replaced and everything else kept: the file type and version, the header's
// other fields (build year and day, description STRREF, reserved bytes), the
// localized strings, the key records in their order (names, ResourceIDs,
// types) and every other resource's bytes. Offsets are laid out anew: header,
// localized strings, key list, resource list, then the data in key order with
// nothing between. An archive already laid out so, with no resource
// replaced by other bytes, comes out byte for byte as it was.
#ifndef KESTRANE_CONTAINERS_ERF_WRITER_H_
#define KESTRANE_CONTAINERS_ERF_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/hash_map.h"
#include "common/res_ref.h"
#include "containers/archive_file.h"
#include "containers/erf_container.h"
#include "containers/erf_layout.h"
#include "platform/file.h"

namespace kestrane {

class ErfWriter {
 public:
  // Opens the archive at |path| and reads its tables; throws what the ERF
  // container throws for it, and ReadErfLayout's own refusals.
  ErfWriter(const std::string& path, ErfNameWidth width);
  ErfWriter(const ErfWriter&) = delete;
  ErfWriter& operator=(const ErfWriter&) = delete;

  std::size_t resource_count() const { return layout_.entry_count(); }
  // The key that answers for |name| and |type| when the archive is mounted:
  // of keys with that name (in the archive's width, as stored) and type, the
  // last, as the resource index keeps a container's last entry of a name.
  std::optional<std::size_t> FindResource(const ResRef& name, ResType type) const;
  // The new bytes of key |index|'s resource (a later call for the same
  // index wins). Throws for an index out of range.
  void ReplaceResource(std::size_t index, std::vector<std::uint8_t> bytes);
  // Whether the archive lies in the layout it is written in; when not, the
  // written archive holds the same resources in that layout.
  bool canonical() const { return canonical_; }
  // Whether the written archive differs from the file in any byte.
  bool changes_file();

  // Writes the whole archive to |out|, from its current position on.
  // Throws "Failed to write ERF file: <the system's reason>", the reader's
  // failure for a resource that can no longer be read, or "ERF archive too
  // large" when the new data does not fit the format's 32-bit offsets.
  void WriteTo(platform::OsFile out);
  // The same into memory.
  std::vector<std::uint8_t> WriteToMemory();

 private:
  class Output;
  class FileOutput;
  class MemoryOutput;

  void Write(Output* out);
  std::vector<ErfResourceEntry> NewResourceList() const;
  void CopyThrough(std::uint64_t offset, std::uint64_t size, Output* out);
  bool SameAsStored(std::size_t index, const std::vector<std::uint8_t>& bytes);

  ArchiveFile archive_;
  ErfLayout layout_;
  bool canonical_ = false;
  HashMap<std::size_t, std::vector<std::uint8_t>> replacements_;
  std::vector<std::uint8_t> buffer_;  // for copying resources through
};

}  // namespace kestrane

#endif  // KESTRANE_CONTAINERS_ERF_WRITER_H_
