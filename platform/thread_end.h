// Work a thread leaves for its own end.
#ifndef KESTRANE_PLATFORM_THREAD_END_H_
#define KESTRANE_PLATFORM_THREAD_END_H_

#include <cstdint>

namespace kestrane {

namespace platform {

// One value per thread, handed to |at_end| when the thread that set it ends
// (a thread that ends the whole process may not get the call). Unlike the
// destructor of a thread_local object, |at_end| gets the value itself, not
// storage of the thread's own: the mingw-w64 runtime frees a thread's
// thread_local storage before it runs their destructors.
class ThreadEndSlot {
 public:
  using Function = void (*)(void* value);

  // Throws std::system_error if the system has no slot left. A slot is
  // never given back: keep it for the life of the process.
  explicit ThreadEndSlot(Function at_end);
  ThreadEndSlot(const ThreadEndSlot&) = delete;
  ThreadEndSlot& operator=(const ThreadEndSlot&) = delete;

  // Sets the calling thread's value, once per thread; throws
  // std::bad_alloc.
  void Set(void* value);

 private:
  Function at_end_;
  std::uintptr_t key_ = 0;
};

}  // namespace platform

}  // namespace kestrane

#endif  // KESTRANE_PLATFORM_THREAD_END_H_
