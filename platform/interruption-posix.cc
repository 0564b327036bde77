#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "platform/interruption.h"

namespace kestrane {

namespace platform {
namespace {

constexpr int kSlots = 64;

// The registered paths. The handler takes a path out of its slot before it
// deletes the file, so an owner that finds its slot empty knows the handler
// has (or is using) its copy and leaves it alone: the process is ending.
std::atomic<char*> slots[kSlots];
// The paths the handler took and is done with, for their owners to free
// (the handler itself may not).
std::atomic<char*> taken[kSlots];
std::atomic<int> status{0};
static_assert(std::atomic<char*>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// Only async-signal-safe calls: atomics and unlink.
void OnRequest(int signal_number) {
  const int saved_errno = errno;
  int none = 0;
  const bool first = status.compare_exchange_strong(none, 128 + signal_number);
  for (int i = 0; i < kSlots; ++i) {
    if (char* path = slots[i].exchange(nullptr)) {
      ::unlink(path);
      taken[i].store(path);
    }
  }
  // A second request does not wait for the run to unwind; what the working
  // directory still holds is cleared by the next run.
  if (!first) ::_exit(status.load());
  errno = saved_errno;
}

void Catch(int signal_number) {
  struct sigaction old_action;
  if (::sigaction(signal_number, nullptr, &old_action) != 0) return;
  // A request the caller chose to ignore (nohup, a background job) stays
  // ignored.
  if (old_action.sa_handler == SIG_IGN) return;
  struct sigaction action;
  ::memset(&action, 0, sizeof(action));
  action.sa_handler = OnRequest;
  // No SA_RESTART: a write blocked on a full pipe returns, so the run can
  // notice the request and end.
  ::sigemptyset(&action.sa_mask);
  ::sigaddset(&action.sa_mask, SIGINT);
  ::sigaddset(&action.sa_mask, SIGTERM);
  ::sigaddset(&action.sa_mask, SIGHUP);
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

void CatchInterruptions() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ::signal(SIGPIPE, SIG_IGN);
  Catch(SIGINT);
  Catch(SIGTERM);
  Catch(SIGHUP);
}

int InterruptionStatus() { return status.load(); }

const char* InterruptionName() {
  switch (status.load() - 128) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "no signal";
  }
}

InterruptionCleanup::InterruptionCleanup(const std::string& path) {
  char* copy = ::strdup(path.c_str());
  if (copy == nullptr) return;
  for (int i = 0; i < kSlots; ++i) {
    char* empty = nullptr;
    if (slots[i].compare_exchange_strong(empty, copy)) {
      slot_ = i;
      return;
    }
  }
  ::free(copy);
}

InterruptionCleanup::~InterruptionCleanup() {
  if (slot_ < 0) return;
  char* copy = slots[slot_].exchange(nullptr);
  if (copy == nullptr) copy = taken[slot_].exchange(nullptr);
  ::free(copy);
}

}  // namespace platform

}  // namespace kestrane
