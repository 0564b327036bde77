// Where the refreshed areas of a module kept as an archive wait for the
// archive to be written: one temporary file beside the archive, appended
// to by the workers, so that the areas' new bytes are not all held at once.
// It carries the temporary name of a file being written over the archive,
// so that a run killed outright leaves nothing the next run's lock does not
// remove; a request to end the run deletes it at once.
#ifndef KESTRANE_APP_ARCHIVE_SPILL_FILE_H_
#define KESTRANE_APP_ARCHIVE_SPILL_FILE_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/interruption.h"

namespace kestrane {

// An area's new bytes on their way into the archive: |size| bytes at
// |offset| of the spill file, or held, when that file could not take them.
struct SpilledBytes {
  bool in_file = false;
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
  std::vector<std::uint8_t> held;
};

class ArchiveSpillFile {
 public:
  ArchiveSpillFile() = default;
  // Deletes the file.
  ~ArchiveSpillFile();
  ArchiveSpillFile(const ArchiveSpillFile&) = delete;
  ArchiveSpillFile& operator=(const ArchiveSpillFile&) = delete;

  // Creates the file beside |archive|; false with the system's reason.
  bool Create(const std::string& archive, std::string* reason);
  // Appends |count| bytes, from several threads at once; false with the
  // system's reason.
  bool Append(const std::uint8_t* bytes, std::size_t count, std::uint64_t* offset,
              std::string* reason);
  // Open for reading and writing while the object lives.
  platform::OsFile file() const { return file_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  platform::OsFile file_ = platform::kInvalidFile;
  std::unique_ptr<platform::InterruptionCleanup> cleanup_;
  std::mutex mutex_;
  std::uint64_t end_ = 0;
};

}  // namespace kestrane

#endif  // KESTRANE_APP_ARCHIVE_SPILL_FILE_H_
