// Reading and checking the command line.
#ifndef KESTRANE_APP_COMMAND_LINE_H_
#define KESTRANE_APP_COMMAND_LINE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kestrane {

struct RunSettings {
  std::string module_name;
  // -sourcetree <dir>: the module kept as a source tree of one file per
  // resource (GFF resources as JSON); module_name is then the tree's own
  // directory name.
  std::string source_tree;
  std::string home_directory;
  std::string install_directory;
  bool nwn1 = false;
  std::uint32_t object_type_mask = 0;
  std::vector<std::string> template_names;
  std::vector<std::string> excluded_fields;
  // -restore <backup dir>: put a backup's area files back; empty for a refresh.
  std::string restore_path;
  // -keep builder: the labels builders usually keep, per kind.
  bool keep_builder = false;
  // -dryrun: the whole run, but nothing is written.
  bool dry_run = false;
  // -onlychanged: areas in which no value changes are left untouched.
  bool only_changed = false;
  // -writearchive: a module found as an archive gets its refreshed areas
  // written back into it; no effect on a module in directory form.
  bool write_archive = false;
  // -jobs <n>: areas refreshed at once; 0 for one per hardware thread.
  unsigned jobs = 0;
  // -report <file>: where the JSON report goes; empty for none.
  std::string report_path;
  // -report <file>.html: where the review page goes; empty for none.
  std::string review_page_path;
  // -backup <dir>: where replaced area files are kept; empty for nowhere.
  std::string backup_directory;
  // The command line as given, program included, for the report.
  std::vector<std::string> arguments;
};

// True for a -report path that names the review page (.html or .htm, in
// any letter case) rather than the JSON report.
bool IsReviewPagePath(const std::string& path);

// True when the run writes a report in either form.
inline bool WantsReport(const RunSettings& settings) {
  return !settings.report_path.empty() || !settings.review_page_path.empty();
}

// Prints the usage text and the object type names to standard output.
void PrintUsage();
void PrintInvalidObjectType();

enum class CommandLineOutcome {
  kRun,       // accepted: go on with the run
  kDone,      // -help or -version answered: end with status 0
  kRejected,  // what is wrong was printed: end with status -1
};

// Expands response files, then fills |settings| when the command line is
// accepted; otherwise prints the help, the version or what is wrong to
// standard output.
CommandLineOutcome ParseCommandLine(int argc, const char* const* argv, RunSettings* settings);

}  // namespace kestrane

#endif  // KESTRANE_APP_COMMAND_LINE_H_
