#include "containers/archive_file.h"

#include <exception>

#include "common/exception.h"

ArchiveFile::ArchiveFile(const std::string& path, const char* open_failure) {
  // POSIX has no sharing modes, so the retry with narrower sharing is moot.
  file_ = platform::OpenForRead(path);
  if (file_ == platform::kInvalidFile) throw BaseException(open_failure);
  reader_.AttachFile(file_, false);
  if (!platform::GetFileSize(file_, &size_)) {
    platform::CloseFile(file_);
    throw BaseException("Failed to read file size.");
  }
}

ArchiveFile::~ArchiveFile() { platform::CloseFile(file_); }

bool ArchiveFile::ReadAt(std::uint64_t position, void* buffer, std::uint32_t count) {
  try {
    if (position != remembered_offset_) {
      // Forget the old offset first: if the seek fails the pointer is unknown.
      remembered_offset_ = kUnknownOffset;
      reader_.SeekOffset(position, "OffsetToResource + Offset");
      remembered_offset_ = position;
    }
    reader_.ReadFile(buffer, count, "File Contents");
  } catch (const std::exception&) {
    // A short read leaves the file pointer somewhere inside the resource.
    remembered_offset_ = kUnknownOffset;
    return false;
  }
  remembered_offset_ += count;
  return true;
}
