#include "app/help_text.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "app/command_line.h"

namespace kestrane {

#ifndef KESTRANE_VERSION
#error "KESTRANE_VERSION comes from the project version in CMakeLists.txt"
#endif

// Every option has an entry here, in the order a builder meets them: where
// the game and the module are, what to refresh, how the run goes, then the
// program itself. A new option adds its entry (and an end-to-end test of
// -help that names it).
const HelpEntry kHelpEntries[] = {
    {"-module <module resource name>",
     "The module to refresh: the name of its directory under Modules, without directory or "
     "extension, in quotes when it holds spaces. It is looked for in the home directory's "
     "Modules, then the installation's; a module found as an archive (.mod) is refreshed but "
     "nothing is saved.\nExample: -module \"Harbour Town\""},
    {"-home <homedir>",
     "The game's home directory, which holds Modules, HAK, override and tlk: typically "
     "Documents/Neverwinter Nights 2. It must exist.\nExample: -home \"$HOME/Documents/Neverwinter "
     "Nights 2\""},
    {"-installdir <installdir>",
     "The game's installation directory, which holds its data files and dialog.tlk. It must "
     "exist.\nExample: -installdir \"/opt/games/Neverwinter Nights 2\""},
    {"-nwn1",
     "The first game's data layout: 16-character names, and the installation's KEY/BIF "
     "archives (chitin.key with the expansions' keys, or data/nwn_base.key).\nExample: -nwn1 "
     "-installdir /opt/nwn"},
    {"-template <name>",
     "A template whose instances are refreshed, in any letter case; repeat it for more.\n"
     "Example: -template guard01 -template door_oak"},
    {"-template <pattern>",
     "A template name holding * (any run of characters) or ? (any one character) chooses every "
     "template whose name it matches, in any letter case, so -template '*' refreshes every "
     "instance of the chosen types from its own template and -template 'ptp_*' a family of "
     "templates. The wildcards are those of a directory listing. Put a pattern in single "
     "quotes on Linux (double quotes in cmd), or the shell expands it to file names first. "
     "Patterns and plain names may be mixed, and a pattern may carry an extension as below.\n"
     "Example: -template 'hb_guard_*'"},
    {"-template <name>.<extension>",
     "A template name may carry its template's extension, as the log names it (guard01.utc); "
     "it then chooses that template for the object types whose templates have that extension "
     "and matches as the name without it.\nExample: -template '*.utp'"},
    {"-objecttype <type>",
     "A kind of placed object to refresh, one of the types listed above, in any letter case; "
     "repeat it for more.\nExample: -objecttype creature -objecttype door"},
    {"-objecttype all", "Chooses every object type of the list above.\nExample: -objecttype all"},
    {"-excludefield <label>",
     "A GFF field label that is never copied from the templates, so the placed copies keep "
     "their own value; repeat it for more. Labels are case-sensitive (Tag, not tag): a label "
     "that no template has but that one has in another letter case stops the run before any "
     "file is written.\nExample: -excludefield Tag -excludefield VarTable"},
    {"-excludefield <kind>:<label>",
     "Keeps a label on the instances of one object type only, beside the plain form for every "
     "type: keeping LocName on doors but not on placeables takes one run.\nExample: "
     "-excludefield door:LocName -excludefield door:LinkedTo"},
    {"-keep builder",
     "Keeps what builders usually set on placed copies: on doors Tag, LinkedTo, LinkedToFlags, "
     "LinkedToModule, TransitionDestin and LocName; on waypoints Tag and LocalizedName; on "
     "creatures Tag, FirstName and LastName; on placeables, stores and triggers Tag and "
     "LocName, and LinkedTo on triggers; on every type VarTable. More -excludefield options "
     "add to it.\nExample: kestrane @refresh.txt -keep builder -excludefield ScriptSpawn"},
    {"@<file>",
     "Stands for the arguments in <file>, one argument per line, in its place. Paths with "
     "spaces need no quotes. Lines that are blank or start with # are skipped; spaces and tabs "
     "at a line's end, a trailing CR and a leading UTF-8 byte-order mark are removed. A "
     "response file may name further response files, up to 8 levels deep, but not itself "
     "(directly or through others); a file named again is read once. A response file may hold "
     "at most 64 MB, and all of them at most 64 MB and 1,000,000 arguments in all (each line "
     "naming a file counts). A pipe that gives nothing for two seconds gets a note on standard "
     "error. A relative path on the command line is taken from the current directory, one "
     "inside a response file from the directory of that file.\nExample: kestrane @mymodule.txt "
     "-template 'ptp_*'"},
    {"-sourcetree <dir>",
     "In place of -module: the module kept as a source tree, one file per resource at any "
     "depth below <dir> (src/git/area001.git.json, src/utc/guard01.utc.json, ...), each GFF "
     "resource as <resref>.<ext>.json or as the resource's own bytes in <resref>.<ext>, any "
     "letter case. A JSON file is used before a plain file of the same resource; two JSON files "
     "of one resource are an error. Areas are rewritten as JSON in place, every byte outside the "
     "refreshed values as it was. Haks, override and the game's data come from -home and "
     "-installdir as for a directory module.\nExample: kestrane -sourcetree ~/pw/src -home "
     "<homedir> "
     "-installdir <installdir> -template '*' -objecttype all"},
    {"-dryrun",
     "Runs the whole refresh and logs the same lines, but writes, renames and removes no file "
     "(a -report is still written). Use it with -report to see what a refresh would change.\n"
     "Example: kestrane @refresh.txt -dryrun -report review.json"},
    {"-onlychanged",
     "Leaves an area file untouched when no refreshed instance in it gets a different value; "
     "an area that does change is written exactly as without the option. Keeps version "
     "control from showing files that were only laid out anew.\nExample: kestrane @refresh.txt "
     "-onlychanged"},
    {"-writearchive",
     "When the module is found as an archive (Modules/<name>.mod, pwc/<name>.pwc or "
     "nwm/<name>.nwm), writes the refreshed areas back into it: the new archive is the old one "
     "with the refreshed .git resources' bytes replaced and nothing else changed (the other "
     "resources, their order, names and types, the description and build date). It is written "
     "beside the old one and put in its place only when every area was refreshed; -backup "
     "keeps the old archive, -dryrun writes nothing, and with -onlychanged an archive in which "
     "no area changes is left untouched. An archive whose resources were laid out otherwise "
     "(gaps, data out of order) comes out in the usual layout with the same resources, and the "
     "summary says so. Has no effect on a module in directory form.\nExample: kestrane "
     "@refresh.txt "
     "-writearchive -backup backups/today"},
    {"-jobs <n>",
     "Refreshes up to <n> areas at once, from 1 to 1024; the default is one per hardware "
     "thread, and -jobs 1 refreshes one area after the other. Whatever <n> is, the log, the "
     "files written and the exit status are the same, because areas are logged and their "
     "files put in place in the order of the module's area list. Only when the disk fills up "
     "may other areas be the ones that cannot be saved.\nExample: -jobs 1"},
    {"-report <file>",
     "Writes a JSON report to <file> at the end of the run, also of a dry run: every area with "
     "its outcome, every refreshed or skipped instance with the fields that changed and their "
     "old and new values, every warning, and the totals of the summary. Its directory must "
     "exist and be writable. A device or a pipe (-report /dev/stdout, -report >(jq .)) is "
     "written through; a link to a file has that file replaced. A file of the module or of the "
     "game's directories that the run reads, or a directory, is refused.\nExample: -report "
     "review.json"},
    {"-report <file>.html",
     "Writes the same report as a review page: one HTML file that any browser opens from the "
     "disk (no network, nothing beside it), with the summary, every area and its instances, "
     "each changed field's old and new value side by side, and filters by kind, template, "
     "label and changed instances. -report may be given twice, once for each form.\nExample: "
     "-report review.html -report review.json"},
    {"-backup <dir>",
     "Before an area file is replaced, keeps the old file in <dir> (created when missing) under "
     "its own name; when <dir> already holds a file of that name, the new backup gets the first "
     "free number (area01.1.git, area01.2.git, ...), so no backup is ever overwritten. A hard "
     "link where the file system allows, otherwise a copy. The module directory and the game's "
     "directories that the run reads (override, HAK, ...) are refused.\nExample: -backup "
     "backups/2026-12-22"},
    {"-restore <backup dir>",
     "Puts the area files of a -backup directory back into the module (with -module, -home "
     "and -installdir) under their own names, in the letter case the module has them, each "
     "file replaced at once, under the module's lock; of numbered copies the oldest. Naming "
     "one file (<dir>/<name>.<n>.git) restores that copy. With -dryrun it only says what it "
     "would do.\nExample: kestrane @refresh.txt -restore backups/2026-12-22"},
    {"-help, -h, --help, /?", "Prints this text and ends.\nExample: kestrane -help"},
    {"-version, --version",
     "Prints the program's name and version and ends.\nExample: kestrane -version"},
};
// Taken here because the header declares the array without a bound, where sizeof cannot be applied
// to it.
const std::size_t kHelpEntryCount = sizeof(kHelpEntries) / sizeof(kHelpEntries[0]);

namespace {

// Compared with byte counts, which equal columns as long as the descriptions stay plain ASCII.
constexpr std::size_t kLineWidth = 79;
constexpr char kSynopsisIndent[] = "  ";
constexpr char kTextIndent[] = "      ";

// Words of |paragraph| in lines of at most kLineWidth columns; a word longer
// than a line stands alone.
void PrintWrapped(std::string_view paragraph) {
  // sizeof counts the terminating NUL too: 7 - 1 gives the 6 columns of the indent, which leaves
  // 73 for words.
  const std::size_t indent = sizeof(kTextIndent) - 1;
  std::string line;
  while (!paragraph.empty()) {
    const std::size_t start = paragraph.find_first_not_of(' ');
    // Only spaces are left, as after a trailing blank; passing npos to remove_prefix would run
    // past the end.
    if (start == std::string_view::npos) break;
    paragraph.remove_prefix(start);
    const std::size_t end = paragraph.find(' ');
    const std::string_view word = paragraph.substr(0, end);
    // The space after the word stays in front of the rest and is skipped on the next pass, so
    // several spaces in a row count as one break.
    paragraph = end == std::string_view::npos ? std::string_view() : paragraph.substr(end);
    // The 1 is the space before the word: with 60 characters in the line, a word of 12 fits (6 +
    // 60 + 1 + 12 = 79) and one of 13 starts a new line. The test for an empty line keeps a blank
    // line from being printed ahead of a word that is too long by itself.
    if (!line.empty() && indent + line.size() + 1 + word.size() > kLineWidth) {
      std::printf("%s%s\n", kTextIndent, line.c_str());
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  // The loop prints a line only when the next word does not fit, so the last one is still held
  // here.
  if (!line.empty()) std::printf("%s%s\n", kTextIndent, line.c_str());
}

// Paragraphs separated by "\n", each wrapped.
void PrintParagraphs(std::string_view text) {
  for (;;) {
    const std::size_t end = text.find('\n');
    PrintWrapped(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

void PrintEntry(const HelpEntry& entry) {
  std::printf("\n%s%s\n", kSynopsisIndent, entry.synopsis);
  PrintParagraphs(entry.description);
}

// After the options: what a run reports and how it ends.
const char* const kClosingSections[][2] = {
    {"Summary",
     "Every run that gets past the command line ends with a summary on standard error: areas "
     "processed, rewritten, unchanged and not saved; instances refreshed and skipped; "
     "templates that matched no instance or were not found; missing hak packs and talk "
     "tables; -excludefield labels that no template has. The log on standard output is the "
     "same with or without the options above, so scripts that read it need no change."},
    {"Exit status",
     "0: the run finished and every area it processed was saved (also after -help and "
     "-version).\n1: the run ended with an ERROR: line, or an area file, a backup or the "
     "report could not be written, or the module is an archive.\n255: the command line was "
     "rejected (the message says why); nothing was read.\n130, 143, 129: the run was stopped "
     "by Ctrl+C, a termination request or a hang-up."},
};

void PrintSynopsis() {
  std::printf("\nOptions, one a line:\n");
  for (std::size_t i = 0; i < kHelpEntryCount; ++i)
    std::printf("%s%s\n", kSynopsisIndent, kHelpEntries[i].synopsis);
}

}  // namespace

void PrintHelp() {
  PrintUsage();
  PrintSynopsis();
  std::printf("\nOptions:\n");
  for (std::size_t i = 0; i < kHelpEntryCount; ++i) PrintEntry(kHelpEntries[i]);
  for (const auto& section : kClosingSections) {
    std::printf("\n%s:\n", section[0]);
    PrintParagraphs(section[1]);
  }
}

// The macro has to expand to a string literal, as it is passed for %s.
void PrintVersion() { std::printf("Kestrane %s\n", KESTRANE_VERSION); }

}  // namespace kestrane
