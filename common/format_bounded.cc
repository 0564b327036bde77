#include "common/format_bounded.h"

#include <climits>
#include <cstdio>

namespace kestrane {

bool FormatBoundedV(char* buffer, std::size_t capacity, const char* format, va_list args) {
  if (capacity == 0 || capacity > static_cast<std::size_t>(INT_MAX)) return false;
  int written = std::vsnprintf(buffer, capacity, format, args);
  if (written < 0) {
    buffer[0] = 0;
    return false;
  }
  // The terminator is not counted: with capacity 4, "abc" gives 3 and fits, while "abcd" gives 4
  // and is cut to "abc".
  return static_cast<std::size_t>(written) < capacity;
}

bool FormatBounded(char* buffer, std::size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool result = FormatBoundedV(buffer, capacity, format, args);
  va_end(args);
  return result;
}

}  // namespace kestrane
