// An archive opened for the life of its container: read unmapped, each read
// at its offset in one call.
#ifndef KESTRANE_CONTAINERS_ARCHIVE_FILE_H_
#define KESTRANE_CONTAINERS_ARCHIVE_FILE_H_

#include <cstdint>
#include <string>

#include "common/file_reader.h"
#include "platform/file.h"

namespace kestrane {

class ArchiveFile {
 public:
  // Throws BaseException with |open_failure|, or "Failed to read file size.".
  ArchiveFile(const std::string& path, const char* open_failure);
  ~ArchiveFile();
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  // For parsing the archive's tables at creation, before any ReadAt (which
  // may leave the file pointer anywhere).
  FileReader& reader() { return reader_; }
  std::uint64_t size() const { return size_; }

  // Reads |count| bytes at absolute |position|; false when they are not all
  // there or the read fails.
  bool ReadAt(std::uint64_t position, void* buffer, std::uint32_t count);

 private:
  platform::OsFile file_ = platform::kInvalidFile;
  std::uint64_t size_ = 0;
  FileReader reader_;
};

}  // namespace kestrane

#endif  // KESTRANE_CONTAINERS_ARCHIVE_FILE_H_
