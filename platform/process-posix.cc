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

namespace {

// Each attempt loses only to another process removing the name in the
// instant before the lock; a few are plenty.
constexpr int kAcquireAttempts = 8;

}  // namespace

LivenessToken::~LivenessToken() { Release(); }

bool LivenessToken::Acquire(const std::string& name, const std::function<void()>& after_create) {
  Release();
  // Another process may judge the file stale and unlink it between its
  // creation and the lock; the lock then holds a file without a name. So the
  // name is checked to still be the locked file, and taken anew if not.
  for (int attempt = 0; attempt < kAcquireAttempts; ++attempt) {
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
      ::close(fd);
      return false;
    }
    if (after_create) after_create();
    // Shared, blocking: a process testing the token holds it exclusively for
    // an instant only.
    if (RetryOnInterrupt([&] { return ::flock(fd, LOCK_SH); }) != 0) {
      ::close(fd);
      return false;
    }
    struct stat named;
    if (::lstat(name.c_str(), &named) == 0 && named.st_dev == st.st_dev &&
        named.st_ino == st.st_ino) {
      file_ = fd;
      name_ = name;
      return true;
    }
    ::close(fd);
  }
  return false;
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
