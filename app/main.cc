#include "app/command_line.h"
#include "app/run_driver.h"

int main(int argc, char** argv) {
  RunSettings settings;
  if (!ParseCommandLine(argc, argv, &settings)) return -1;
  return RunModuleRefresh(settings);
}
