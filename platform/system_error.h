// The system's own words for a failure.
#ifndef KESTRANE_PLATFORM_SYSTEM_ERROR_H_
#define KESTRANE_PLATFORM_SYSTEM_ERROR_H_

#include <string>

namespace kestrane {

namespace platform {

// The text the system gives for the failure of the last call this thread
// made ("No space left on device"); to be asked right after the call.
std::string LastErrorText();

}  // namespace platform

}  // namespace kestrane

#endif  // KESTRANE_PLATFORM_SYSTEM_ERROR_H_
