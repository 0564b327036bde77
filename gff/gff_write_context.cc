#include "gff/gff_write_context.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "common/exception.h"
#include "common/format_bounded.h"
#include "platform/system_error.h"

namespace kestrane {

void GffWriteContext::Read(void* destination, std::uint32_t count) {
  if (count == 0) return;
  if (mode_ == kFileMode) {
    std::size_t done = 0;
    if (!platform::ReadFile(file_, destination, count, &done)) {
      throw RuntimeError(std::string(), "GffWriteContext::Read failed to read from file.",
                         platform::LastErrorText());
    }
    if (done != count) {
      throw RuntimeError("GffWriteContext::Read read less than the required count of bytes.");
    }
  } else if (mode_ == kMemoryMode) {
    const std::uint32_t end = position_ + count;
    if (end < position_) {
      throw RuntimeError("GffWriteContext::Read encountered read pointer overflow.");
    }
    if (end > buffer_->size()) {
      throw RuntimeError("GffWriteContext::Read read past the end of stream.");
    }
    std::memcpy(destination, buffer_->data() + position_, count);
    position_ = end;
  }
}

void GffWriteContext::CheckFileWrite(bool written, std::size_t done, std::uint32_t count) {
  if (!written) {
    throw RuntimeError(std::string(), "GffWriteContext::Write failed to write to file.",
                       platform::LastErrorText());
  }
  if (done != count) {
    throw RuntimeError("GffWriteContext::Write wrote less than the required count of bytes.");
  }
}

void GffWriteContext::NoteWritten(std::uint32_t count) {
  written_since_writing_out_ += count;
  if (written_since_writing_out_ < kWritingOutStep) return;
  written_since_writing_out_ = 0;
  platform::StartWritingOut(file_);
}

void GffWriteContext::Write(const void* source, std::uint32_t count) {
  if (count == 0) return;
  if (mode_ == kFileMode) {
    std::size_t done = 0;
    const bool written = platform::WriteFile(file_, source, count, &done);
    CheckFileWrite(written, done, count);
    NoteWritten(count);
  } else if (mode_ == kMemoryMode) {
    const std::uint32_t end = position_ + count;
    if (end < position_) {
      throw RuntimeError("GffWriteContext::Write encountered write pointer overflow.");
    }
    if (buffer_->size() < end) buffer_->resize(end);
    std::memcpy(buffer_->data() + position_, source, count);
    position_ = end;
  }
}

void GffWriteContext::WriteAt(std::uint64_t offset, const void* source, std::uint32_t count) {
  if (count == 0) return;
  if (mode_ == kFileMode) {
    std::size_t done = 0;
    const bool written = platform::WriteFileAt(file_, offset, source, count, &done);
    CheckFileWrite(written, done, count);
    NoteWritten(count);
  } else if (mode_ == kMemoryMode) {
    const std::uint64_t end = offset + count;
    if (end > 0xFFFFFFFFu) {
      throw RuntimeError("GffWriteContext::Write encountered write pointer overflow.");
    }
    if (buffer_->size() < end) buffer_->resize(static_cast<std::size_t>(end));
    std::memcpy(buffer_->data() + offset, source, count);
  }
}

std::uint8_t* GffWriteContext::MemoryAt(std::uint64_t offset, std::uint64_t count) {
  if (mode_ != kMemoryMode || offset + count > 0xFFFFFFFFu) return nullptr;
  const std::size_t end = static_cast<std::size_t>(offset + count);
  if (buffer_->size() < end) buffer_->resize(end);
  return buffer_->data() + offset;
}

void GffWriteContext::SeekOffset(std::uint64_t offset, const char* description) {
  if (mode_ == kFileMode) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
        !platform::SeekFile(file_, static_cast<std::int64_t>(offset), platform::SeekOrigin::kBegin,
                            nullptr)) {
      char message[64];
      FormatBounded(message, sizeof(message), "SeekOffset( %s ) failed.", description);
      throw RuntimeError(message);
    }
  } else if (mode_ == kMemoryMode) {
    position_ = static_cast<std::uint32_t>(offset);
  }
}

}  // namespace kestrane
