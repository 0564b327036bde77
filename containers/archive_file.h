// An archive opened for the life of its container: read unmapped, with reads
// that continue where the previous one ended costing no seek.
#ifndef KESTRANE_CONTAINERS_ARCHIVE_FILE_H_
#define KESTRANE_CONTAINERS_ARCHIVE_FILE_H_

#include <cstdint>
#include <string>

#include "common/file_reader.h"
#include "platform/file.h"

class ArchiveFile {
 public:
  // Throws BaseException with |open_failure|, or "Failed to read file size.".
  ArchiveFile(const std::string& path, const char* open_failure);
  ~ArchiveFile();
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  // For parsing the archive's tables at creation.
  FileReader& reader() { return reader_; }
  std::uint64_t size() const { return size_; }

  // Reads |count| bytes at absolute |position| ("OffsetToResource + Offset",
  // "File Contents"); false instead of the reader's failure.
  bool ReadAt(std::uint64_t position, void* buffer, std::uint32_t count);

 private:
  static constexpr std::uint64_t kUnknownOffset = ~std::uint64_t{0};

  platform::OsFile file_ = platform::kInvalidFile;
  std::uint64_t size_ = 0;
  FileReader reader_;
  // Where the file pointer stands after the previous read; kUnknownOffset
  // makes the next read seek.
  std::uint64_t remembered_offset_ = kUnknownOffset;
};

#endif  // KESTRANE_CONTAINERS_ARCHIVE_FILE_H_
