#include <unistd.h>

#include "platform/console.h"
#include "platform/interruption.h"
#include "platform/retry-posix.h"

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

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace platform
