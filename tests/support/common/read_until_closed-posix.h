// Reads two descriptors of a child process until both are closed, so that
// neither fills up while the other is waited on.
#ifndef KESTRANE_TESTS_SUPPORT_COMMON_READ_UNTIL_CLOSED_POSIX_H_
#define KESTRANE_TESTS_SUPPORT_COMMON_READ_UNTIL_CLOSED_POSIX_H_

#include <string>

namespace kestrane {

// Appends what |first| and |second| deliver to |first_text| and
// |second_text| and closes each once it ends (end of file, or the EIO of a
// pseudo-terminal whose last user went).
void ReadUntilBothClosed(int first, int second, std::string* first_text, std::string* second_text);

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_COMMON_READ_UNTIL_CLOSED_POSIX_H_
