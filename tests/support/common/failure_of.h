// What an action throws, as text, for tests of exact failure messages.
#ifndef KESTRANE_TESTS_SUPPORT_COMMON_FAILURE_OF_H_
#define KESTRANE_TESTS_SUPPORT_COMMON_FAILURE_OF_H_

#include <functional>
#include <string>

namespace kestrane {

// "base: " + text for the standard base kind (BaseException), the text alone
// for a runtime error, "(no error)" when nothing is thrown.
std::string FailureOf(const std::function<void()>& action);

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_COMMON_FAILURE_OF_H_
