// Reading and checking the command line.
#ifndef KESTRANE_APP_COMMAND_LINE_H_
#define KESTRANE_APP_COMMAND_LINE_H_

#include <cstdint>
#include <string>
#include <vector>

struct RunSettings {
  std::string ModuleName;
  std::string HomeDirectory;
  std::string InstallDirectory;
  bool Nwn1 = false;
  std::uint32_t ObjectTypeMask = 0;
  std::vector<std::string> TemplateNames;
  std::vector<std::string> ExcludedFields;
};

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

#endif  // KESTRANE_APP_COMMAND_LINE_H_
