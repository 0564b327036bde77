// printf into a fixed character buffer.
#ifndef KESTRANE_COMMON_FORMAT_BOUNDED_H_
#define KESTRANE_COMMON_FORMAT_BOUNDED_H_

#include <cstdarg>
#include <cstddef>

namespace kestrane {

// Keeps at most capacity - 1 characters and always ends with a zero byte.
// Returns false when the text was cut, or when capacity is 0 or above
// INT32_MAX (the buffer is then left untouched).
bool FormatBounded(char* buffer, std::size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool FormatBoundedV(char* buffer, std::size_t capacity, const char* format, va_list args);

}  // namespace kestrane

#endif  // KESTRANE_COMMON_FORMAT_BOUNDED_H_
