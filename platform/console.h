// The process's standard output, for the log.
#ifndef KESTRANE_PLATFORM_CONSOLE_H_
#define KESTRANE_PLATFORM_CONSOLE_H_

#include <cstddef>

namespace platform {

// Writes the bytes to standard output with one call; the result is ignored
// by callers, as a lost log line is not an error.
bool WriteStandardOutput(const char* text, std::size_t length);
// True when standard output is an interactive terminal.
bool StandardOutputIsTerminal();

}  // namespace platform

#endif  // KESTRANE_PLATFORM_CONSOLE_H_
