#include "app/console_text_output.h"

#include <cstdio>
#include <cstring>

#include "common/format_bounded.h"
#include "platform/console.h"

namespace {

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

// Attributes stay in force on a console until the next write sets others;
// on a terminal that means resetting when the default comes back.
bool terminal_colored = false;

}  // namespace

void ConsoleTextOutput::WriteColoredTextV(std::uint16_t attributes, const char* format,
                                          va_list args) {
  // Room for a colour sequence before the message, which is cut at 8,192.
  constexpr std::size_t kPrefix = 32;
  char buffer[kPrefix + kMaxMessage + 1];
  char* message = buffer + kPrefix;
  FormatBoundedV(message, kMaxMessage + 1, format, args);
  std::size_t length = std::strlen(message);

  const char* start = message;
  if (platform::StandardOutputIsTerminal()) {
    char sequence[kPrefix];
    std::size_t sequence_length = 0;
    if (attributes != kDefaultTextAttributes) {
      sequence_length = AnsiSequence(attributes, sequence, sizeof(sequence));
      terminal_colored = true;
    } else if (terminal_colored) {
      std::memcpy(sequence, "\x1b[0m", 4);
      sequence_length = 4;
      terminal_colored = false;
    }
    start = message - sequence_length;
    std::memcpy(const_cast<char*>(start), sequence, sequence_length);
    length += sequence_length;
  }
  platform::WriteStandardOutput(start, length);
}
