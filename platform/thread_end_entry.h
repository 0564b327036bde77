// For the thread_end files only: what a slot holds for a thread.
#ifndef KESTRANE_PLATFORM_THREAD_END_ENTRY_H_
#define KESTRANE_PLATFORM_THREAD_END_ENTRY_H_

#include "platform/thread_end.h"

namespace kestrane {

namespace platform {

// The system's per-thread storage hands back one pointer with no context,
// so the pointer carries the function with the value.
struct ThreadEndEntry {
  ThreadEndSlot::Function at_end;
  void* value;
};

inline void RunThreadEndEntry(void* pointer) {
  ThreadEndEntry* entry = static_cast<ThreadEndEntry*>(pointer);
  const ThreadEndSlot::Function at_end = entry->at_end;
  void* value = entry->value;
  delete entry;
  at_end(value);
}

}  // namespace platform

}  // namespace kestrane

#endif  // KESTRANE_PLATFORM_THREAD_END_ENTRY_H_
