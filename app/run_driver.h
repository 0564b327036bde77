// The run phase: load the module and refresh every area's instances.
#ifndef KESTRANE_APP_RUN_DRIVER_H_
#define KESTRANE_APP_RUN_DRIVER_H_

#include "app/command_line.h"

namespace kestrane {

// Exit statuses of a run: success only when the run finished and every area
// it processed was saved; failure when it ended with the error line or an
// area could not be saved. A run stopped by a request to end (Ctrl+C, a
// termination request) ends with 128 + the signal number. (A rejected
// command line ends with -1, 255.)
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;

// Returns the process exit status.
int RunModuleRefresh(const RunSettings& settings);

}  // namespace kestrane

#endif  // KESTRANE_APP_RUN_DRIVER_H_
