#include "app/help_text.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "app/command_line.h"

namespace kestrane {

#ifndef KESTRANE_VERSION
#error "KESTRANE_VERSION comes from the project version in CMakeLists.txt"
#endif

// Every option that the usage text does not show has an entry here, in the
// order a builder meets them: choosing what to refresh, then how the run
// goes, then the program itself. A new option adds its entry (and an
// end-to-end test of -help that names it).
const HelpEntry kHelpEntries[] = {
    {"-objecttype all", "Chooses every object type of the list above."},
    {"-template <pattern>",
     "A template name holding * (any run of characters) or ? (any one character) chooses every "
     "template whose name it matches, in any letter case, so -template * refreshes every "
     "instance of the chosen types from its own template and -template ptp_* a family of "
     "templates. The wildcards are those of a directory listing. Patterns and plain names may be "
     "mixed, and a pattern may carry an extension as below (*.utp)."},
    {"-template <name>.<extension>",
     "A template name may carry its template's extension, as the log names it (guard01.utc); "
     "it then chooses that template for the object types whose templates have that extension "
     "and matches as the name without it."},
    {"@<file>",
     "Stands for the arguments in <file>, one argument per line, in its place. Paths with "
     "spaces need no quotes. Lines that are blank or start with # are skipped; a trailing CR "
     "and a leading UTF-8 byte-order mark are removed. A response file may name further "
     "response files, up to 8 levels deep. Relative paths are taken from the current "
     "directory.\nExample: kestrane @mymodule.txt -template ptp_*"},
    {"-dryrun",
     "Runs the whole refresh and logs the same lines, but writes, renames and removes no file "
     "(a -report is still written). Use it with -report to see what a refresh would change."},
    {"-onlychanged",
     "Leaves an area file untouched when no refreshed instance in it gets a different value; "
     "an area that does change is written exactly as without the option. Keeps version "
     "control from showing files that were only laid out anew."},
    {"-jobs <n>",
     "Refreshes up to <n> areas at once, each on a thread of its own; the default is one per "
     "hardware thread, and -jobs 1 refreshes one area after the other. The log, every file "
     "written and the exit status are the same whatever <n> is: the areas are logged, and their "
     "files put in place, in the order of the module's area list. (Only when the disk fills up "
     "may other areas be the ones that cannot be saved, as areas being written share the space "
     "left.)"},
    {"-report <file>",
     "Writes a JSON report to <file> at the end of the run, also of a dry run: every area with "
     "its outcome, every refreshed or skipped instance with the fields that changed and their "
     "old and new values, every warning, and the totals of the summary."},
    {"-backup <dir>",
     "Before an area file is replaced, keeps the old file in <dir> (created when missing) under "
     "its own name; when <dir> already holds a file of that name, the new backup gets the first "
     "free number (area01.1.git, area01.2.git, ...), so no backup is ever overwritten. A hard "
     "link where the file system allows, otherwise a copy. To restore, copy the files back "
     "into the module directory."},
    {"-help, -h, --help, /?", "Prints this text and ends."},
    {"-version, --version", "Prints the program's name and version and ends."},
};
const std::size_t kHelpEntryCount = sizeof(kHelpEntries) / sizeof(kHelpEntries[0]);

namespace {

constexpr std::size_t kLineWidth = 79;
constexpr char kSynopsisIndent[] = "  ";
constexpr char kTextIndent[] = "      ";

// Words of |paragraph| in lines of at most kLineWidth columns; a word longer
// than a line stands alone.
void PrintWrapped(std::string_view paragraph) {
  const std::size_t indent = sizeof(kTextIndent) - 1;
  std::string line;
  while (!paragraph.empty()) {
    const std::size_t start = paragraph.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    paragraph.remove_prefix(start);
    const std::size_t end = paragraph.find(' ');
    const std::string_view word = paragraph.substr(0, end);
    paragraph = end == std::string_view::npos ? std::string_view() : paragraph.substr(end);
    if (!line.empty() && indent + line.size() + 1 + word.size() > kLineWidth) {
      std::printf("%s%s\n", kTextIndent, line.c_str());
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) std::printf("%s%s\n", kTextIndent, line.c_str());
}

void PrintEntry(const HelpEntry& entry) {
  std::printf("\n%s%s\n", kSynopsisIndent, entry.synopsis);
  std::string_view text = entry.description;
  for (;;) {
    const std::size_t end = text.find('\n');
    PrintWrapped(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

void PrintHelp() {
  PrintUsage();
  std::printf("\nFurther options:\n");
  for (std::size_t i = 0; i < kHelpEntryCount; ++i) PrintEntry(kHelpEntries[i]);
}

void PrintVersion() { std::printf("Kestrane %s\n", KESTRANE_VERSION); }

}  // namespace kestrane
