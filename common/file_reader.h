// A file handle read at its file pointer or by offsets of its own, with
// absolute seeks and exact-length reads that fail with uniform messages.
#ifndef KESTRANE_COMMON_FILE_READER_H_
#define KESTRANE_COMMON_FILE_READER_H_

#include <cstdint>

#include "platform/file.h"

namespace kestrane {

class FileReader {
 public:
  // Position taken from the handle's file pointer (throws if the system
  // refuses), 0 for the invalid handle.
  explicit FileReader(platform::OsFile file = platform::kInvalidFile);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // With |map|, the reader keeps its own position and size and reads by
  // offset, each read checked: a file that shrinks or fails under the reader
  // gives the in-page error. Never fails: a file that cannot be sized, or is
  // empty, is read at its file pointer instead.
  void AttachFile(platform::OsFile file, bool map);
  // Reads go to |size| bytes of memory that outlive the reader.
  void AttachMemory(const std::uint8_t* bytes, std::uint64_t size);
  std::uint64_t GetFilePointer() const;
  std::uint64_t GetFileSize() const;
  void SeekOffset(std::uint64_t offset, const char* description);
  void ReadFile(void* destination, std::uint32_t count, const char* description);
  // Copies |count| bytes at |offset|, where they must lie, of a reader that
  // reads by offset; false when they cannot all be read. The position stays.
  bool CopyFromMapping(std::uint64_t offset, void* destination, std::uint64_t count) const;
  // Back to reading at the file pointer.
  void UnmapView();

  // True while the reader reads by offset (attached memory included).
  bool mapped() const { return by_offset_; }
  // The attached memory, null for a file.
  const std::uint8_t* memory() const { return memory_; }
  platform::OsFile file() const { return file_; }

 private:
  [[noreturn]] static void ThrowSeekFailure(const char* description);
  [[noreturn]] static void ThrowReadFailure(const char* description);

  platform::OsFile file_ = platform::kInvalidFile;
  bool by_offset_ = false;
  const std::uint8_t* memory_ = nullptr;  // the caller's
  std::uint64_t position_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace kestrane

#endif  // KESTRANE_COMMON_FILE_READER_H_
