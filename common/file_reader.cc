#include "common/file_reader.h"

#include <cstring>
#include <stdexcept>

#include "common/exception.h"
#include "common/format_bounded.h"

namespace kestrane {

FileReader::FileReader(platform::OsFile file) : file_(file) {
  if (file_ != platform::kInvalidFile) position_ = GetFilePointer();
}

FileReader::~FileReader() = default;

void FileReader::AttachFile(platform::OsFile file, bool map) {
  UnmapView();
  file_ = file;
  if (file_ == platform::kInvalidFile || !map) return;

  std::uint64_t size = 0;
  std::uint64_t position = 0;
  if (!platform::GetFileSize(file_, &size) || size == 0 ||
      !platform::SeekFile(file_, 0, platform::SeekOrigin::kCurrent, &position))
    return;
  by_offset_ = true;
  position_ = position;
  size_ = size;
}

void FileReader::AttachMemory(const std::uint8_t* bytes, std::uint64_t size) {
  UnmapView();
  file_ = platform::kInvalidFile;
  if (size == 0) return;
  memory_ = bytes;
  by_offset_ = true;
  size_ = size;
  position_ = 0;
}

std::uint64_t FileReader::GetFilePointer() const {
  if (by_offset_) return position_;
  std::uint64_t position = 0;
  if (!platform::SeekFile(file_, 0, platform::SeekOrigin::kCurrent, &position)) {
    throw RuntimeError("SetFilePointerEx failed");
  }
  return position;
}

std::uint64_t FileReader::GetFileSize() const {
  if (by_offset_) return size_;
  std::uint64_t size = 0;
  if (!platform::GetFileSize(file_, &size)) throw RuntimeError("GetFileSize failed");
  return size;
}

void FileReader::SeekOffset(std::uint64_t offset, const char* description) {
  if (by_offset_) {
    // The end itself is a position, as it is for the file: a table of no
    // records may start there.
    if (offset > size_) ThrowSeekFailure(description);
    position_ = offset;
    return;
  }
  if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
      !platform::SeekFile(file_, static_cast<std::int64_t>(offset), platform::SeekOrigin::kBegin,
                          nullptr)) {
    ThrowSeekFailure(description);
  }
}

void FileReader::ReadFile(void* destination, std::uint32_t count, const char* description) {
  if (count == 0) return;
  if (by_offset_) {
    std::uint64_t end = position_ + count;
    if (end < position_ || end > size_) ThrowReadFailure(description);
    if (!CopyFromMapping(position_, destination, count))
      throw RuntimeError("In-page I/O error accessing file");
    position_ = end;
    return;
  }
  std::size_t done = 0;
  if (file_ == platform::kInvalidFile || !platform::ReadFile(file_, destination, count, &done) ||
      done != count) {
    ThrowReadFailure(description);
  }
}

bool FileReader::CopyFromMapping(std::uint64_t offset, void* destination,
                                 std::uint64_t count) const {
  if (!by_offset_ || offset > size_ || count > size_ - offset) return false;
  if (memory_ != nullptr) {
    std::memcpy(destination, memory_ + offset, static_cast<std::size_t>(count));
    return true;
  }
  // The file was larger when it was sized: it shrank, or its storage failed.
  std::size_t done = 0;
  return platform::ReadFileAt(file_, offset, destination, static_cast<std::size_t>(count), &done) &&
         done == count;
}

void FileReader::UnmapView() {
  by_offset_ = false;
  memory_ = nullptr;
}

void FileReader::ThrowSeekFailure(const char* description) {
  char message[64];
  FormatBounded(message, sizeof(message), "SeekOffset( %s ) failed.", description);
  throw RuntimeError(message);
}

void FileReader::ThrowReadFailure(const char* description) {
  char message[64];
  FormatBounded(message, sizeof(message), "ReadFile( %s ) failed.", description);
  throw RuntimeError(message);
}

}  // namespace kestrane
