#include <cstdio>

#include "support/app/run_program.h"
#include "support/common/run_process.h"
#include "support/common/test_system.h"

namespace kestrane {

namespace apptest {

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// No shell here: the program is started directly, with the temporary
// directory variables in its environment.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& tmp_directory, const std::string& working_directory) {
  std::vector<std::string> command = {program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment;
  if (!tmp_directory.empty()) environment = testsys::TemporaryDirectoryEnvironment(tmp_directory);
  const ProcessResult run = RunProcessIn(working_directory, command, environment);
  // Standard error is the test's to see, as the shell would leave it.
  std::fwrite(run.err.data(), 1, run.err.size(), stderr);
  ProgramResult result;
  result.exit_status = run.status;
  result.output = run.out;
  return result;
}

}  // namespace apptest

}  // namespace kestrane
