#include <setjmp.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>

#include "platform/memory_map.h"

namespace kestrane {

namespace platform {
namespace {

// A copy out of a view runs with this set; the bus-error handler jumps back
// to it instead of ending the process.
// Volatile: the handler reads it, so the stores around the copy must stay.
thread_local sigjmp_buf* volatile copy_recovery = nullptr;
struct sigaction previous_bus_action;

void OnBusError(int signal, siginfo_t* info, void* context) {
  if (sigjmp_buf* recovery = copy_recovery) {
    copy_recovery = nullptr;
    siglongjmp(*recovery, 1);
  }
  // Not ours: behave as if we were never installed.
  if (previous_bus_action.sa_flags & SA_SIGINFO) {
    previous_bus_action.sa_sigaction(signal, info, context);
    return;
  }
  if (previous_bus_action.sa_handler != SIG_DFL && previous_bus_action.sa_handler != SIG_IGN) {
    previous_bus_action.sa_handler(signal);
    return;
  }
  ::sigaction(SIGBUS, &previous_bus_action, nullptr);
  ::raise(signal);
}

void InstallBusHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action;
    ::memset(&action, 0, sizeof(action));
    action.sa_sigaction = OnBusError;
    // SA_NODEFER keeps SIGBUS unblocked after the jump, since the jump
    // buffer does not save the signal mask (saving it costs a system call).
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previous_bus_action);
  });
}

}  // namespace

bool MapWholeFile(OsFile file, const std::uint8_t** view, std::uint64_t* size) {
  struct stat st;
  if (::fstat(static_cast<int>(file), &st) != 0 || st.st_size <= 0) return false;
  void* address = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED,
                         static_cast<int>(file), 0);
  if (address == MAP_FAILED) return false;
  InstallBusHandler();
  *view = static_cast<const std::uint8_t*>(address);
  *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

void UnmapWholeFile(const std::uint8_t* view, std::uint64_t size) {
  if (view != nullptr) ::munmap(const_cast<std::uint8_t*>(view), static_cast<size_t>(size));
}

void DropViewPages(const std::uint8_t* view, std::uint64_t size) {
  if (view != nullptr)
    ::madvise(const_cast<std::uint8_t*>(view), static_cast<size_t>(size), MADV_DONTNEED);
}

bool CopyFromView(void* destination, const std::uint8_t* source, std::size_t count) {
  sigjmp_buf recovery;
  if (sigsetjmp(recovery, 0) != 0) return false;
  copy_recovery = &recovery;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  ::memcpy(destination, source, count);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  copy_recovery = nullptr;
  return true;
}

}  // namespace platform

}  // namespace kestrane
