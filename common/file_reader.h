// A file handle with an optional read-only mapped view of the whole file,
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

  // Never fails: if the file cannot be mapped, reads go to the file itself.
  void AttachFile(platform::OsFile file, bool map);
  // Reads go to |size| bytes of memory that outlive the reader, as if they
  // were a mapped file.
  void AttachMemory(const std::uint8_t* bytes, std::uint64_t size);
  std::uint64_t GetFilePointer() const;
  std::uint64_t GetFileSize() const;
  void SeekOffset(std::uint64_t offset, const char* description);
  void ReadFile(void* destination, std::uint32_t count, const char* description);
  // Copies |count| bytes at |offset| of the mapped view, where they must
  // lie, with the guard against in-page errors; false on such an error. The
  // file pointer stays.
  bool CopyFromMapping(std::uint64_t offset, void* destination, std::uint64_t count) const;
  void UnmapView();
  // A mapped file's pages may leave memory until they are read again.
  void DropResidentPages();

  bool mapped() const { return view_ != nullptr; }
  // The attached memory, null for a file, mapped or not: only memory is
  // safe to read without the reader's guard against in-page errors.
  const std::uint8_t* memory() const { return borrowed_ ? view_ : nullptr; }
  platform::OsFile file() const { return file_; }

 private:
  [[noreturn]] static void ThrowSeekFailure(const char* description);
  [[noreturn]] static void ThrowReadFailure(const char* description);

  platform::OsFile file_ = platform::kInvalidFile;
  const std::uint8_t* view_ = nullptr;
  bool borrowed_ = false;  // the view is the caller's memory, not a mapping
  std::uint64_t position_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace kestrane

#endif  // KESTRANE_COMMON_FILE_READER_H_
