#include <system_error>

#include "platform/thread_end.h"
#include "platform/thread_end_entry.h"
#include "platform/windows-win32.h"

namespace kestrane {

namespace platform {
namespace {

// Fiber-local storage calls back with the thread's value when the thread
// ends.
void NTAPI RunAtThreadEnd(void* entry) { RunThreadEndEntry(entry); }

}  // namespace

ThreadEndSlot::ThreadEndSlot(Function at_end) : at_end_(at_end) {
  const DWORD index = ::FlsAlloc(&RunAtThreadEnd);
  if (index == FLS_OUT_OF_INDEXES) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "FlsAlloc");
  }
  key_ = index;
}

void ThreadEndSlot::Set(void* value) {
  ThreadEndEntry* entry = new ThreadEndEntry{at_end_, value};
  if (!::FlsSetValue(static_cast<DWORD>(key_), entry)) {
    // Read before the delete, which may change the thread's last error. The value itself stays
    // with the caller, as at_end is not called.
    const DWORD error = ::GetLastError();
    delete entry;
    throw std::system_error(static_cast<int>(error), std::system_category(), "FlsSetValue");
  }
}

}  // namespace platform

}  // namespace kestrane
