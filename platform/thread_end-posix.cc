#include <pthread.h>

#include <cerrno>
#include <system_error>

#include "platform/thread_end.h"
#include "platform/thread_end_entry.h"

namespace kestrane {

namespace platform {

ThreadEndSlot::ThreadEndSlot(Function at_end) : at_end_(at_end) {
  pthread_key_t key;
  const int error = ::pthread_key_create(&key, &RunThreadEndEntry);
  if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_key_create");
  key_ = static_cast<std::uintptr_t>(key);
}

// The entry is never null, so even a null value reaches at_end; pthread skips destructors for
// null.
void ThreadEndSlot::Set(void* value) {
  ThreadEndEntry* entry = new ThreadEndEntry{at_end_, value};
  const int error = ::pthread_setspecific(static_cast<pthread_key_t>(key_), entry);
  // The key did not take the entry, so it is freed here without calling at_end.
  if (error != 0) {
    delete entry;
    throw std::system_error(error, std::generic_category(), "pthread_setspecific");
  }
}

}  // namespace platform

}  // namespace kestrane
