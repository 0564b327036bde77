#include <unistd.h>

#include <cstdio>

#include "platform/console.h"
#include "platform/interruption.h"
#include "platform/retry-posix.h"

namespace kestrane {

namespace platform {
namespace {

bool WriteAll(int fd, const char* text, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    // A write cut short by a request to end the run is not taken up again.
    if (done > 0 && InterruptionStatus() != 0) return false;
    // A request to end the run stops the write instead of retrying it.
    const ssize_t put = RetryOnInterrupt([&] { return ::write(fd, text + done, length - done); },
                                         [] { return InterruptionStatus() == 0; });
    if (put < 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

bool WriteStandardOutput(const char* text, std::size_t length) {
  return WriteAll(STDOUT_FILENO, text, length);
}

bool WriteStandardError(const char* text, std::size_t length) {
  return WriteAll(STDERR_FILENO, text, length);
}

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

// The console's bit order (blue, green, red) is the reverse of the
// terminal's colour numbers (red, green, blue); the default, light grey on
// black, is the terminal's own default.
void SetStandardOutputAttributes(std::uint16_t attributes) {
  if (attributes == 7) {
    WriteStandardOutput("\x1b[0m", 4);
    return;
  }
  auto ansi = [](unsigned bits) {
    return ((bits & 4) ? 1 : 0) | (bits & 2) | ((bits & 1) ? 4 : 0);
  };
  char sequence[32];
  const int written =
      std::snprintf(sequence, sizeof(sequence), "\x1b[0;%d;%dm",
                    ((attributes & 0x8) ? 90 : 30) + ansi(attributes & 0x7),
                    ((attributes & 0x80) ? 100 : 40) + ansi((attributes >> 4) & 0x7));
  if (written > 0) WriteStandardOutput(sequence, static_cast<std::size_t>(written));
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace platform

}  // namespace kestrane
