// The program's command line and C streams, as UTF-8 text on every system.
#ifndef KESTRANE_PLATFORM_ARGUMENTS_H_
#define KESTRANE_PLATFORM_ARGUMENTS_H_

#include <cstdio>
#include <string>
#include <vector>

namespace kestrane {

namespace platform {

// The arguments main was given, as UTF-8. On POSIX they are the bytes as
// given; on Windows they are taken from the system's UTF-16 command line, not
// from the C runtime's copy in the code page, which loses what that page
// cannot spell.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// fopen for a UTF-8 path; |mode| is a standard C mode ("rb", "r+b", "wb").
// The stream is not inherited by child processes.
std::FILE* OpenFileStream(const std::string& path, const char* mode);

}  // namespace platform

}  // namespace kestrane

#endif  // KESTRANE_PLATFORM_ARGUMENTS_H_
