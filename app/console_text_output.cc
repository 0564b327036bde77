#include "app/console_text_output.h"

#include <cstring>

#include "common/format_bounded.h"
#include "platform/console.h"

namespace kestrane {

namespace {

// Buffered messages are written once they pass this size.
constexpr std::size_t kFlushSize = 64 * 1024;

}  // namespace

ConsoleTextOutput::ConsoleTextOutput() : terminal_(platform::StandardOutputIsTerminal()) {
  pending_.reserve(kFlushSize + kMaxMessage + 64);
}

ConsoleTextOutput::~ConsoleTextOutput() { Flush(); }

void ConsoleTextOutput::WriteColoredTextV(std::uint16_t attributes, const char* format,
                                          va_list args) {
  char message[kMaxMessage + 1];
  const char* text = message;
  std::size_t length;
  if (std::strcmp(format, "%s") == 0) {
    // A line made already (every kept line is replayed so) is cut as the
    // formatting would cut it.
    text = va_arg(args, const char*);
    length = strnlen(text, kMaxMessage);
  } else {
    FormatBoundedV(message, sizeof(message), format, args);
    length = std::strlen(message);
  }

  std::lock_guard<std::mutex> lock(mutex_);
  if (terminal_ && (attributes != kDefaultTextAttributes || colored_)) {
    // The attributes apply to what is written after them.
    FlushLocked();
    platform::SetStandardOutputAttributes(attributes);
    colored_ = attributes != kDefaultTextAttributes;
  }
  pending_.append(text, length);
  if (pending_.size() >= kFlushSize) FlushLocked();
}

void ConsoleTextOutput::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  FlushLocked();
}

void ConsoleTextOutput::FlushLocked() {
  if (pending_.empty()) return;
  platform::WriteStandardOutput(pending_.data(), pending_.size());
  pending_.clear();
}

}  // namespace kestrane
