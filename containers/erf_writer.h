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
  // The same with the |size| bytes at |offset| of |file| (not owned; open
  // for reading until the archive is written), which are read only while
  // the archive is written, a piece at a time.
  void ReplaceResource(std::size_t index, platform::OsFile file, std::uint64_t offset,
                       std::uint32_t size);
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

  // A resource's new bytes: held, or lying in another file.
  struct Replacement {
    std::vector<std::uint8_t> bytes;
    platform::OsFile file = platform::kInvalidFile;
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
  };

  void Write(Output* out);
  std::vector<ErfResourceEntry> NewResourceList() const;
  void CopyThrough(std::uint64_t offset, std::uint64_t size, Output* out);
  void PutReplacement(const Replacement& replacement, Output* out);
  // The |count| bytes at |at| of the replacement, into |buffer| (or held).
  const std::uint8_t* ReplacementPiece(const Replacement& replacement, std::uint64_t at,
                                       std::uint32_t count, std::uint8_t* buffer) const;
  bool SameAsStored(std::size_t index, const Replacement& replacement);

  ArchiveFile archive_;
  ErfLayout layout_;
  bool canonical_ = false;
  HashMap<std::size_t, Replacement> replacements_;
  std::vector<std::uint8_t> buffer_;        // for copying resources through
  std::vector<std::uint8_t> other_buffer_;  // for comparing with the stored bytes
};

}  // namespace kestrane

#endif  // KESTRANE_CONTAINERS_ERF_WRITER_H_
