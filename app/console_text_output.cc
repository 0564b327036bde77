#include "app/console_text_output.h"

#include <cstdio>
#include <cstring>

#include "common/format_bounded.h"
#include "platform/console.h"

namespace {

// Buffered messages are written once they pass this size.
constexpr std::size_t kFlushSize = 64 * 1024;

// Console attributes as an ANSI colour sequence; the console's bit order
// (blue, green, red) is the reverse of ANSI's (red, green, blue).
std::size_t AnsiSequence(std::uint16_t attributes, char* out, std::size_t size) {
  auto ansi = [](unsigned bits) {
    return ((bits & 4) ? 1 : 0) | (bits & 2) | ((bits & 1) ? 4 : 0);
  };
  unsigned foreground = attributes & 0x7;
  unsigned background = (attributes >> 4) & 0x7;
  int written =
      std::snprintf(out, size, "\x1b[0;%d;%dm", ((attributes & 0x8) ? 90 : 30) + ansi(foreground),
                    ((attributes & 0x80) ? 100 : 40) + ansi(background));
  return written > 0 ? static_cast<std::size_t>(written) : 0;
}

}  // namespace

ConsoleTextOutput::ConsoleTextOutput() : terminal_(platform::StandardOutputIsTerminal()) {
  pending_.reserve(kFlushSize + kMaxMessage + 64);
}

ConsoleTextOutput::~ConsoleTextOutput() { Flush(); }

void ConsoleTextOutput::WriteColoredTextV(std::uint16_t attributes, const char* format,
                                          va_list args) {
  char message[kMaxMessage + 1];
  FormatBoundedV(message, sizeof(message), format, args);
  const std::size_t length = std::strlen(message);

  std::lock_guard<std::mutex> lock(mutex_);
  if (terminal_) {
    if (attributes != kDefaultTextAttributes) {
      char sequence[32];
      pending_.append(sequence, AnsiSequence(attributes, sequence, sizeof(sequence)));
      colored_ = true;
    } else if (colored_) {
      pending_.append("\x1b[0m");
      colored_ = false;
    }
  }
  pending_.append(message, length);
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
