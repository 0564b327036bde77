// System calls that a signal may interrupt before they did anything.
#ifndef KESTRANE_PLATFORM_RETRY_POSIX_H_
#define KESTRANE_PLATFORM_RETRY_POSIX_H_

#include <errno.h>

namespace kestrane {

namespace platform {

// Makes |call| again while it fails (a negative result) with EINTR and
// |keep_trying| agrees, and returns the last result.
template <class Call, class KeepTrying>
auto RetryOnInterrupt(Call call, KeepTrying keep_trying) {
  auto result = call();
  while (result < 0 && errno == EINTR && keep_trying()) result = call();
  return result;
}

template <class Call>
auto RetryOnInterrupt(Call call) {
  return RetryOnInterrupt(call, [] { return true; });
}

}  // namespace platform

}  // namespace kestrane

#endif  // KESTRANE_PLATFORM_RETRY_POSIX_H_
