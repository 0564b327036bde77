#include <cstdio>
#include <stdexcept>

#include "support/app/run_program.h"

namespace kestrane {

namespace apptest {

std::string ShellQuote(const std::string& text) {
  // A quote cannot be escaped inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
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

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& tmp_directory, const std::string& working_directory) {
  std::string command;
  if (!working_directory.empty()) command += "cd " + ShellQuote(working_directory) + " && ";
  // The braces tie the printf to the cd: if the cd fails, no marker is printed and the call
  // throws.
  command += "{ ";
  if (!tmp_directory.empty()) command += "TMPDIR=" + ShellQuote(tmp_directory) + " ";
  command += ShellQuote(program);
  for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
  // The status follows the output behind a marker, so the output itself is
  // kept byte for byte.
  command += " </dev/null; printf '\\n<<exit:%d>>' $?; }";

  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + program);
  std::string all;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) all.append(buffer, got);
  pclose(pipe);

  const std::string marker = "\n<<exit:";
  // Searches from the end, because the program's own output may contain the marker text.
  std::string::size_type at = all.rfind(marker);
  if (at == std::string::npos) throw std::runtime_error("no exit status from " + program);
  ProgramResult result;
  result.output = all.substr(0, at);
  result.exit_status = std::stoi(all.substr(at + marker.size()));
  return result;
}

}  // namespace apptest

}  // namespace kestrane
