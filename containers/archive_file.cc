#include "containers/archive_file.h"

#include "common/exception.h"

namespace kestrane {

ArchiveFile::ArchiveFile(const std::string& path, const char* open_failure) {
  // POSIX has no sharing modes, so the retry with narrower sharing is moot.
  file_ = platform::OpenForRead(path);
  if (file_ == platform::kInvalidFile) throw BaseException(path, open_failure);
  reader_.AttachFile(file_, false);
  if (!platform::GetFileSize(file_, &size_)) {
    platform::CloseFile(file_);
    throw BaseException(path, "Failed to read file size.");
  }
}

ArchiveFile::~ArchiveFile() { platform::CloseFile(file_); }

bool ArchiveFile::ReadAt(std::uint64_t position, void* buffer, std::uint32_t count) {
  std::size_t done = 0;
  return platform::ReadFileAt(file_, position, buffer, count, &done,
                              platform::FilePointer::kAnywhere) &&
         done == count;
}

}  // namespace kestrane
