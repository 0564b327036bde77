// Runs an action with the address space limited, for tests that a damaged
// count cannot make a reader reserve memory beyond its input's size.
#ifndef KESTRANE_TESTS_SUPPORT_COMMON_MEMORY_LIMIT_H_
#define KESTRANE_TESTS_SUPPORT_COMMON_MEMORY_LIMIT_H_

#include <cstddef>
#include <functional>

namespace kestrane {

namespace testmem {

// Runs |action| in a child process whose address space may grow by at most
// |megabytes| beyond what it already uses. True when the action returned or
// threw anything but an allocation failure; false when it ran out of memory
// or died. Under AddressSanitizer (whose shadow memory cannot live under a
// limit) the child runs unlimited; on Windows (no fork) the action runs in
// this process, and a new peak of committed memory beyond the bound fails.
bool RunsWithin(std::size_t megabytes, const std::function<void()>& action);

}  // namespace testmem

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_COMMON_MEMORY_LIMIT_H_
