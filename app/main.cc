#include <string>
#include <vector>

#include "app/backup_restore.h"
#include "app/command_line.h"
#include "app/output_paths.h"
#include "app/run_checks.h"
#include "app/run_driver.h"
#include "app/standard_error.h"
#include "platform/arguments.h"
#include "platform/memory.h"

int main(int argc, char** argv) {
  using namespace kestrane;
  // Before any thread starts: the workers' heaps grow in large steps.
  platform::SetUpHeap();
  // The arguments as UTF-8, however the system hands them over.
  std::vector<std::string> arguments = platform::CommandLineArguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  RunSettings settings;
  switch (ParseCommandLine(static_cast<int>(arguments.size()), pointers.data(), &settings)) {
    case CommandLineOutcome::kRun:
      // A place the command line names that cannot serve is its mistake;
      // so is one that would take the place of what the run reads, which is
      // refused before anything (even a probe of the place) is written.
      if (std::string problem = RefusedOutputPath(settings);
          !problem.empty() || !(problem = FirstPlaceProblem(settings)).empty()) {
        WriteNotice(problem);
        return -1;
      }
      if (!settings.restore_path.empty()) return RestoreBackup(settings);
      return RunModuleRefresh(settings);
    case CommandLineOutcome::kDone:
      return 0;
    case CommandLineOutcome::kRejected:
      break;
  }
  return -1;
}
