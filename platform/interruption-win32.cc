#include <atomic>
#include <new>

#include "platform/interruption.h"
#include "platform/windows-win32.h"

namespace kestrane {

namespace platform {
namespace {

constexpr int kSlots = 64;

// The statuses the POSIX signals give, for the console's events of the same
// meaning: Ctrl+C and Ctrl+Break as SIGINT, the console closing as SIGHUP,
// logoff and shutdown as SIGTERM.
constexpr int kInterrupt = 130;
constexpr int kHangUp = 129;
constexpr int kTerminate = 143;

// The registered paths, as the system's own text. The handler takes a path
// out of its slot before it deletes the file, as on POSIX.
std::atomic<wchar_t*> slots[kSlots];
std::atomic<int> status{0};
std::atomic<DWORD> event{0};

int StatusOf(DWORD control) {
  switch (control) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return kInterrupt;
    case CTRL_CLOSE_EVENT:
      return kHangUp;
    default:
      return kTerminate;
  }
}

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnControl(DWORD control) {
  int none = 0;
  const bool first = status.compare_exchange_strong(none, StatusOf(control));
  if (first) event = control;
  for (std::atomic<wchar_t*>& slot : slots) {
    if (wchar_t* path = slot.exchange(nullptr)) {
      ::DeleteFileW(path);
      delete[] path;  // ours now: its owner finds the slot empty
    }
  }
  // A second request does not wait for the run to unwind, as on POSIX; what
  // the working directory still holds is cleared by the next run.
  if (!first) ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status.load()));
  if (control == CTRL_CLOSE_EVENT || control == CTRL_LOGOFF_EVENT ||
      control == CTRL_SHUTDOWN_EVENT) {
    // The system ends the process when this returns (or a few seconds
    // later): give the run that time to unwind and clean up itself.
    ::Sleep(4000);
  }
  return TRUE;
}

}  // namespace

void CatchInterruptions() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ::SetConsoleCtrlHandler(OnControl, TRUE);
}

int InterruptionStatus() { return status.load(); }

const char* InterruptionName() {
  if (status.load() == 0) return "no signal";
  switch (event.load()) {
    case CTRL_C_EVENT:
      return "Ctrl+C";
    case CTRL_BREAK_EVENT:
      return "Ctrl+Break";
    case CTRL_CLOSE_EVENT:
      return "console close";
    case CTRL_LOGOFF_EVENT:
      return "logoff";
    default:
      return "shutdown";
  }
}

InterruptionCleanup::InterruptionCleanup(const std::string& path) {
  const std::wstring wide = win32::Widen(path);
  wchar_t* copy = new (std::nothrow) wchar_t[wide.size() + 1];
  if (copy == nullptr) return;
  wide.copy(copy, wide.size());
  copy[wide.size()] = 0;
  for (int i = 0; i < kSlots; ++i) {
    wchar_t* empty = nullptr;
    if (slots[i].compare_exchange_strong(empty, copy)) {
      slot_ = i;
      return;
    }
  }
  delete[] copy;
}

InterruptionCleanup::~InterruptionCleanup() {
  if (slot_ < 0) return;
  if (wchar_t* copy = slots[slot_].exchange(nullptr)) delete[] copy;
}

}  // namespace platform

}  // namespace kestrane
