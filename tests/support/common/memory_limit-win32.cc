#include <new>

#include "platform/windows-win32.h"
#include "support/common/memory_limit.h"
// After <windows.h>, which it builds on.
#include <psapi.h>

namespace kestrane {

namespace testmem {
namespace {

bool Usage(PROCESS_MEMORY_COUNTERS* counters) {
  return ::GetProcessMemoryInfo(::GetCurrentProcess(), counters, sizeof(*counters)) != 0;
}

}  // namespace

// Windows has no fork and no limit that could be lifted again, so the action
// runs here and the process's peak of committed memory is compared after
// it: a new peak is what the action committed at most at once. Memory the
// action commits below an earlier peak of the process goes unseen.
bool RunsWithin(std::size_t megabytes, const std::function<void()>& action) {
  PROCESS_MEMORY_COUNTERS before = {};
  if (!Usage(&before)) return false;
  try {
    action();
  } catch (const std::bad_alloc&) {
    return false;
  } catch (...) {
  }
  PROCESS_MEMORY_COUNTERS after = {};
  if (!Usage(&after)) return false;
  if (after.PeakPagefileUsage <= before.PeakPagefileUsage) return true;
  return after.PeakPagefileUsage - before.PagefileUsage <= megabytes * 1024 * 1024;
}

}  // namespace testmem

}  // namespace kestrane
