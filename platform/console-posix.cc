#include <errno.h>
#include <unistd.h>

#include "platform/console.h"

namespace platform {

bool WriteStandardOutput(const char* text, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    ssize_t put = ::write(STDOUT_FILENO, text + done, length - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace platform
