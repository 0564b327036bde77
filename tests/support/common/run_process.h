// Runs a program and collects what it wrote and how it ended.
#ifndef KESTRANE_TESTS_SUPPORT_COMMON_RUN_PROCESS_H_
#define KESTRANE_TESTS_SUPPORT_COMMON_RUN_PROCESS_H_

#include <string>
#include <utility>
#include <vector>

namespace kestrane {

struct ProcessResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status as a shell shows it (0-255), or -1 if it did not exit
};

// |arguments|[0] is the program's path. |environment| entries ("NAME=value")
// are added to (or replace those of) the test's own environment.
ProcessResult RunProcess(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment = {});
// The same, started in |working_directory| (the test's own when empty).
ProcessResult RunProcessIn(const std::string& working_directory,
                           const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment = {});

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_COMMON_RUN_PROCESS_H_
