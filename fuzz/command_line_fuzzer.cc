// The command-line parser with arbitrary arguments (the input split at its
// zero bytes): whatever it is given, it accepts only settings a run can
// use, and it never reads a response file here (an "@" at an argument's
// start is changed, so no file of the machine is named).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "fuzz/fuzz_file.h"

using namespace kestrane;

namespace {

constexpr std::size_t kMaxArguments = 64;

}  // namespace

// The parser's messages would flood the fuzzer's own output: libFuzzer
// keeps its reports and sets standard output and error aside.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> arguments(*argv, *argv + *argc);
  static char close_output[] = "-close_fd_mask=3";
  arguments.insert(arguments.begin() + 1, close_output);
  arguments.push_back(nullptr);
  *argc = static_cast<int>(arguments.size() - 1);
  *argv = arguments.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments = {"kestrane"};
  std::string current;
  for (std::size_t i = 0; i <= size && arguments.size() < kMaxArguments; ++i) {
    if (i == size || data[i] == 0) {
      if (!current.empty() && current[0] == '@') current[0] = '#';
      arguments.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);

  RunSettings settings;
  const CommandLineOutcome outcome =
      ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data(), &settings);
  if (outcome != CommandLineOutcome::kRun) return 0;
  if (settings.module_name.empty() || settings.home_directory.empty() ||
      settings.install_directory.empty() || settings.object_type_mask == 0 ||
      settings.template_names.empty())
    fuzz::Fail("accepted a command line without a required option");
  const std::size_t longest = settings.nwn1 ? 16 : 32;
  for (const std::string& name : settings.template_names) {
    std::size_t characters = 0;
    for (char c : name) characters += c != '*';
    // A name may carry an extension of up to four characters.
    if (characters > longest + 4) fuzz::Fail("accepted a name longer than a resource name");
  }
  if (settings.jobs > 1024) fuzz::Fail("accepted more than 1024 jobs");
  if (settings.arguments.size() != arguments.size())
    fuzz::Fail("the report's command line is not the one given");
  return 0;
}
