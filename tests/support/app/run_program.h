// Running a program the way a builder runs the tool, capturing its output.
#ifndef KESTRANE_TESTS_SUPPORT_APP_RUN_PROGRAM_H_
#define KESTRANE_TESTS_SUPPORT_APP_RUN_PROGRAM_H_

#include <string>
#include <vector>

namespace kestrane {

namespace apptest {

struct ProgramResult {
  int exit_status = -1;  // as the shell sees it: -1 is 255
  std::string output;    // everything written to standard output
};

// Runs |program| with |arguments| through the shell, with TMPDIR set to
// |tmp_directory| and the working directory |working_directory| (both
// optional when empty). Standard error is left alone.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& tmp_directory,
                         const std::string& working_directory = std::string());

// Single-quoted for the shell.
std::string ShellQuote(const std::string& text);

}  // namespace apptest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_APP_RUN_PROGRAM_H_
