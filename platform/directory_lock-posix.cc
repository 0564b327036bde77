#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/directory_lock.h"
#include "platform/retry-posix.h"
#include "platform/system_error.h"

namespace kestrane {

namespace platform {

// flock on the directory itself: the lock belongs to the open directory, so
// it needs no file of its own and the system drops it with the last
// descriptor, when the process ends.
DirectoryLock::Result DirectoryLock::TryLock(const std::string& directory) {
  Unlock();
  error_.clear();
  const int fd = RetryOnInterrupt(
      [&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) {
    error_ = LastErrorText();
    return Result::kFailed;
  }
  if (RetryOnInterrupt([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
    const bool held = errno == EWOULDBLOCK;
    error_ = LastErrorText();
    ::close(fd);
    return held ? Result::kHeldElsewhere : Result::kFailed;
  }
  handle_ = fd;
  return Result::kLocked;
}

void DirectoryLock::Unlock() {
  if (handle_ == -1) return;
  ::close(static_cast<int>(handle_));
  handle_ = -1;
}

DirectoryLock::~DirectoryLock() { Unlock(); }

}  // namespace platform

}  // namespace kestrane
