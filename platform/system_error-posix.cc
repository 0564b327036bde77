#include <errno.h>
#include <string.h>

#include "platform/system_error.h"

namespace kestrane {

namespace platform {
namespace {

// strerror_r comes in two forms: the GNU one returns the text, the POSIX one
// fills the buffer.
[[maybe_unused]] const char* ErrorText(char* result, const char*) { return result; }
[[maybe_unused]] const char* ErrorText(int, const char* buffer) { return buffer; }

}  // namespace

std::string LastErrorText() {
  const int code = errno;
  char buffer[256] = "";
  return ErrorText(::strerror_r(code, buffer, sizeof(buffer)), buffer);
}

}  // namespace platform

}  // namespace kestrane
