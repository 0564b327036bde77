#include "common/file_reader.h"

#include <cstring>
#include <stdexcept>

#include "common/format_bounded.h"
#include "platform/memory_map.h"

namespace kestrane {

FileReader::FileReader(platform::OsFile file) : file_(file) {
  if (file_ != platform::kInvalidFile) position_ = GetFilePointer();
}

FileReader::~FileReader() { UnmapView(); }

void FileReader::AttachFile(platform::OsFile file, bool map) {
  file_ = file;
  UnmapView();
  if (file_ == platform::kInvalidFile || !map) return;

  const std::uint8_t* view = nullptr;
  std::uint64_t size = 0;
  if (!platform::MapWholeFile(file_, &view, &size)) return;
  std::uint64_t position = 0;
  if (!platform::SeekFile(file_, 0, platform::SeekOrigin::kCurrent, &position)) {
    platform::UnmapWholeFile(view, size);
    return;
  }
  position_ = position;
  size_ = size;
  view_ = view;
}

void FileReader::AttachMemory(const std::uint8_t* bytes, std::uint64_t size) {
  UnmapView();
  file_ = platform::kInvalidFile;
  if (size == 0) return;
  view_ = bytes;
  borrowed_ = true;
  size_ = size;
  position_ = 0;
}

std::uint64_t FileReader::GetFilePointer() const {
  if (view_ != nullptr) return position_;
  std::uint64_t position = 0;
  if (!platform::SeekFile(file_, 0, platform::SeekOrigin::kCurrent, &position)) {
    throw std::runtime_error("SetFilePointerEx failed");
  }
  return position;
}

std::uint64_t FileReader::GetFileSize() const {
  if (view_ != nullptr) return size_;
  std::uint64_t size = 0;
  if (!platform::GetFileSize(file_, &size)) throw std::runtime_error("GetFileSize failed");
  return size;
}

void FileReader::SeekOffset(std::uint64_t offset, const char* description) {
  if (view_ != nullptr) {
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
  if (view_ != nullptr) {
    std::uint64_t end = position_ + count;
    if (end < position_ || end > size_) ThrowReadFailure(description);
    if (borrowed_) {
      std::memcpy(destination, view_ + position_, count);
    } else if (!platform::CopyFromView(destination, view_ + position_, count)) {
      throw std::runtime_error("In-page I/O error accessing file");
    }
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
  if (view_ == nullptr || offset > size_ || count > size_ - offset) return false;
  if (borrowed_) {
    std::memcpy(destination, view_ + offset, count);
    return true;
  }
  return platform::CopyFromView(destination, view_ + offset, static_cast<std::size_t>(count));
}

void FileReader::DropResidentPages() {
  if (view_ != nullptr && !borrowed_) platform::DropViewPages(view_, size_);
}

void FileReader::UnmapView() {
  if (view_ != nullptr && !borrowed_) platform::UnmapWholeFile(view_, size_);
  view_ = nullptr;
  borrowed_ = false;
}

void FileReader::ThrowSeekFailure(const char* description) {
  char message[64];
  FormatBounded(message, sizeof(message), "SeekOffset( %s ) failed.", description);
  throw std::runtime_error(message);
}

void FileReader::ThrowReadFailure(const char* description) {
  char message[64];
  FormatBounded(message, sizeof(message), "ReadFile( %s ) failed.", description);
  throw std::runtime_error(message);
}

}  // namespace kestrane
