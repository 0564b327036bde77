// Requests from outside to end the run: Ctrl+C, a termination request, the
// terminal going away (SIGINT, SIGTERM, SIGHUP; the console's control events
// on Windows). They do not end the process on the spot: each one records the
// status the process is to end with and at once deletes the temporary files
// registered below; the run looks at InterruptionStatus at its check points
// and unwinds, so its own clean-up (the working directory) still happens.
// A second request ends the process at once, with the first one's status.
#ifndef KESTRANE_PLATFORM_INTERRUPTION_H_
#define KESTRANE_PLATFORM_INTERRUPTION_H_

#include <string>

namespace kestrane {

namespace platform {

// Installs the handling (once; later calls do nothing). Also keeps a closed
// standard output from ending the process: writes to it just fail.
void CatchInterruptions();

// 0 while no request came; otherwise the exit status the process is to end
// with, by convention 128 + the signal's number (130, 143, 129).
int InterruptionStatus();

// The name of the request, for a message ("SIGTERM").
const char* InterruptionName();

// While it lives, the file at |path| is deleted as soon as a request comes.
// Meant for a file being written under a temporary name; the owner deletes
// or renames the file itself otherwise. A few dozen can be registered at
// once; beyond that a file is simply not covered.
class InterruptionCleanup {
 public:
  explicit InterruptionCleanup(const std::string& path);
  ~InterruptionCleanup();
  InterruptionCleanup(const InterruptionCleanup&) = delete;
  InterruptionCleanup& operator=(const InterruptionCleanup&) = delete;

 private:
  int slot_ = -1;
};

}  // namespace platform

}  // namespace kestrane

#endif  // KESTRANE_PLATFORM_INTERRUPTION_H_
