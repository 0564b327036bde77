#include "support/common/memory_limit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <new>
#include <string>

namespace kestrane {

namespace testmem {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The process's current virtual size in bytes.
std::size_t VirtualSize() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmSize:") {
      std::size_t kilobytes = 0;
      status >> kilobytes;
      return kilobytes * 1024;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

}  // namespace

bool RunsWithin(std::size_t megabytes, const std::function<void()>& action) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (!kSanitized) {
      // RLIMIT_AS caps the whole address space, so the size already in use is added: a child at
      // 200 MB given 64 may reach 264 MB.
      const rlim_t limit = VirtualSize() + megabytes * 1024 * 1024;
      const rlimit limited{limit, limit};
      if (::setrlimit(RLIMIT_AS, &limited) != 0) ::_exit(4);
    }
    try {
      action();
    } catch (const std::bad_alloc&) {
      ::_exit(3);
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  // Retries when a signal interrupts the wait, since status is filled in only once the child has
  // been reaped.
  while (::waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testmem

}  // namespace kestrane
