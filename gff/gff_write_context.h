// The byte stream the GFF serializer writes to and reads back from: an open
// file (through its file pointer) or a byte vector.
#ifndef KESTRANE_GFF_GFF_WRITE_CONTEXT_H_
#define KESTRANE_GFF_GFF_WRITE_CONTEXT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

namespace kestrane {

class GffWriteContext {
 public:
  static constexpr std::uint32_t kFileMode = 0;
  static constexpr std::uint32_t kMemoryMode = 1;

  // Inert: reads and writes do nothing.
  GffWriteContext() = default;
  // File mode over |file| (not owned), using its file pointer.
  explicit GffWriteContext(platform::OsFile file) : mode_(kFileMode), file_(file) {}
  // Memory mode over |buffer| (not owned), from position 0.
  explicit GffWriteContext(std::vector<std::uint8_t>* buffer)
      : mode_(kMemoryMode), buffer_(buffer) {}

  // Each throws RuntimeError on failure, with the system's reason when the
  // file's read or write was refused; a count of 0 does nothing.
  void Read(void* destination, std::uint32_t count);
  void Write(const void* source, std::uint32_t count);
  // Writes at |offset| without moving the position (or the file pointer);
  // the same failures as Write.
  void WriteAt(std::uint64_t offset, const void* source, std::uint32_t count);
  void SeekOffset(std::uint64_t offset, const char* description);
  // In memory mode, the |count| bytes at |offset| of the buffer, which grows
  // to hold them, to be written in place; null in file mode, or when they
  // would end beyond 32 bits.
  std::uint8_t* MemoryAt(std::uint64_t offset, std::uint64_t count);

  std::uint32_t mode() const { return mode_; }

 private:
  // Throws the write failure, keeping the system's reason, unless the write
  // succeeded whole.
  void CheckFileWrite(bool written, std::size_t done, std::uint32_t count);
  // A large file goes out to the device while the rest is produced, so that
  // its flush at the end waits for the last part only.
  void NoteWritten(std::uint32_t count);
  static constexpr std::uint64_t kWritingOutStep = 8u << 20;
  std::uint32_t mode_ = 2;
  platform::OsFile file_ = platform::kInvalidFile;
  std::vector<std::uint8_t>* buffer_ = nullptr;
  std::uint32_t position_ = 0;
  std::uint64_t written_since_writing_out_ = 0;
};

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_WRITE_CONTEXT_H_
