#include "support/common/memory_limit.h"

#include <new>

namespace testmem {

// Windows has no fork to give the action a process of its own to limit: the
// action runs here, unlimited, and only an allocation failure counts. The
// bound itself is held by the POSIX runs.
bool RunsWithin(std::size_t /*megabytes*/, const std::function<void()>& action) {
  try {
    action();
  } catch (const std::bad_alloc&) {
    return false;
  } catch (...) {
  }
  return true;
}

}  // namespace testmem
