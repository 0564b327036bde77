#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process.h"
#include "platform/retry-posix.h"

namespace kestrane {

namespace platform {

unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }

std::string TemporaryDirectory() {
  const char* tmp = ::getenv("TMPDIR");
  std::string path = (tmp != nullptr && *tmp != 0) ? tmp : "/tmp";
  if (path.back() != '/') path += '/';
  return path;
}

LivenessToken::~LivenessToken() { Release(); }

bool LivenessToken::Acquire(const std::string& name) {
  Release();
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return false;
  }
  // Shared, blocking: a process testing the token holds it exclusively for
  // an instant only.
  if (RetryOnInterrupt([&] { return ::flock(fd, LOCK_SH); }) != 0) {
    ::close(fd);
    return false;
  }
  file_ = fd;
  name_ = name;
  return true;
}

void LivenessToken::Release() {
  if (file_ < 0) return;
  ::unlink(name_.c_str());
  ::close(static_cast<int>(file_));
  file_ = -1;
  name_.clear();
}

namespace {

// Opens a token's file without following links; -1 when there is none.
int OpenToken(const std::string& name) {
  return ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

bool LivenessToken::IsHeld(const std::string& name) {
  int fd = OpenToken(name);
  if (fd < 0) {
    // A token that exists but cannot be opened belongs to someone else: treat
    // it as held rather than disturb it.
    return errno != ENOENT;
  }
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

bool LivenessToken::RemoveStale(const std::string& name) {
  int fd = OpenToken(name);
  if (fd < 0) return errno == ENOENT;
  struct stat st;
  bool removed = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    removed = ::unlink(name.c_str()) == 0;
  }
  ::close(fd);
  return removed;
}

ScopedSingleByteCodePage::ScopedSingleByteCodePage() = default;
ScopedSingleByteCodePage::~ScopedSingleByteCodePage() = default;

}  // namespace platform

}  // namespace kestrane
