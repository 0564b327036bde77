// The run phase: load the module and refresh every area's instances.
#ifndef KESTRANE_APP_RUN_DRIVER_H_
#define KESTRANE_APP_RUN_DRIVER_H_

#include "app/command_line.h"

// Returns the process exit status.
int RunModuleRefresh(const RunSettings& settings);

#endif  // KESTRANE_APP_RUN_DRIVER_H_
