#include "app/command_line.h"
#include "app/run_driver.h"

int main(int argc, char** argv) {
  RunSettings settings;
  switch (ParseCommandLine(argc, argv, &settings)) {
    case CommandLineOutcome::kRun:
      return RunModuleRefresh(settings);
    case CommandLineOutcome::kDone:
      return 0;
    case CommandLineOutcome::kRejected:
      break;
  }
  return -1;
}
