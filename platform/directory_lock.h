// An exclusive lock on a directory, so that two processes do not work on it
// at once. It leaves nothing on disk and goes away with the process, however
// the process ends.
#ifndef KESTRANE_PLATFORM_DIRECTORY_LOCK_H_
#define KESTRANE_PLATFORM_DIRECTORY_LOCK_H_

#include <cstdint>
#include <string>

namespace kestrane {

namespace platform {

class DirectoryLock {
 public:
  enum class Result { kLocked, kHeldElsewhere, kFailed };

  DirectoryLock() = default;
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Takes the lock without waiting. The directory is known by its identity,
  // not by the path used: two paths to one directory share its lock. Also
  // kHeldElsewhere for a second DirectoryLock of this process. After
  // kFailed, error() tells why in the system's words.
  Result TryLock(const std::string& directory);
  void Unlock();
  bool locked() const { return handle_ != -1; }
  const std::string& error() const { return error_; }

 private:
  std::intptr_t handle_ = -1;
  std::string error_;
};

}  // namespace platform

}  // namespace kestrane

#endif  // KESTRANE_PLATFORM_DIRECTORY_LOCK_H_
