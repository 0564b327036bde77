// The process's standard output, for the log, and its standard error.
#ifndef KESTRANE_PLATFORM_CONSOLE_H_
#define KESTRANE_PLATFORM_CONSOLE_H_

#include <cstddef>
#include <cstdint>

namespace kestrane {

namespace platform {

// Writes the bytes to standard output with one call; the result is ignored
// by callers, as a lost log line is not an error. A closed output (a pager
// that quit) just fails; a write blocked when a request to end the process
// comes gives up.
bool WriteStandardOutput(const char* text, std::size_t length);
// The same for standard error.
bool WriteStandardError(const char* text, std::size_t length);
// True when standard output is an interactive terminal.
bool StandardOutputIsTerminal();
// Gives what standard output writes next the console character attributes
// (colour; blue 0x1, green 0x2, red 0x4, intensity 0x8, the same four for
// the background from 0x10): a terminal gets the colour sequence, a
// Windows console its text attributes. For a terminal only.
void SetStandardOutputAttributes(std::uint16_t attributes);
// True when standard error is one (the run's progress line goes there).
bool StandardErrorIsTerminal();

}  // namespace platform

}  // namespace kestrane

#endif  // KESTRANE_PLATFORM_CONSOLE_H_
