// The end of a run that was asked to stop (Ctrl+C, a termination request).
#ifndef KESTRANE_COMMON_RUN_INTERRUPTED_H_
#define KESTRANE_COMMON_RUN_INTERRUPTED_H_

#include "platform/interruption.h"

namespace kestrane {

// Thrown at the run's check points once a request to end has come. Not a
// std::exception on purpose: the handlers that turn a failure into a warning
// and go on must let it through.
struct RunInterrupted {
  int exit_status;
};

inline void StopIfInterrupted() {
  if (const int status = platform::InterruptionStatus()) throw RunInterrupted{status};
}

}  // namespace kestrane

#endif  // KESTRANE_COMMON_RUN_INTERRUPTED_H_
