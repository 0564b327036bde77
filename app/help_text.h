// The -help text: the usage text and the type list, then a section on every
// option and form that the usage text does not show.
#ifndef KESTRANE_APP_HELP_TEXT_H_
#define KESTRANE_APP_HELP_TEXT_H_

#include <cstddef>

namespace kestrane {

// One option (or form of an option) of the help section. The description is
// plain text that the printer wraps to the console width and indents; "\n"
// starts a new paragraph.
struct HelpEntry {
  const char* synopsis;  // "-jobs <n>", "@<file>", "-help, -h, --help, /?"
  const char* description;
};

extern const HelpEntry kHelpEntries[];
extern const std::size_t kHelpEntryCount;

// Writes the whole -help text to standard output.
void PrintHelp();

// Writes "Kestrane <version>" to standard output.
void PrintVersion();

}  // namespace kestrane

#endif  // KESTRANE_APP_HELP_TEXT_H_
