#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "platform/process.h"
#include "platform/replacement_file.h"
#include "platform/retry-posix.h"
#include "platform/system_error.h"

namespace platform {
namespace {

constexpr char kReadOnly[] = "read-only file";

int Fd(OsFile file) { return static_cast<int>(file); }

// A new file, never an existing one or a link. Beside an existing target it
// starts private and gets the target's bits later; a new target gets the
// bits of any created file (the process's umask applies).
OsFile CreateExclusive(const std::string& path, bool target_exists) {
  const int fd = RetryOnInterrupt([&] {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  target_exists ? 0600 : 0666);
  });
  return fd < 0 ? kInvalidFile : static_cast<OsFile>(fd);
}

// Owner and group first: changing them clears the set-id bits, which the
// mode then restores. Failures to change them are expected (only root may
// give a file away) and leave the file this process's own.
void TakeOverAttributes(int fd, const struct stat& model) {
  if (model.st_uid != ::geteuid() || model.st_gid != ::getegid()) {
    if (::fchown(fd, model.st_uid, model.st_gid) != 0) {
      [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), model.st_gid);
    }
  }
  ::fchmod(fd, model.st_mode & 07777);
}

bool SameAttributes(const struct stat& file, const struct stat& model) {
  return (file.st_mode & 07777) == (model.st_mode & 07777) && file.st_uid == model.st_uid &&
         file.st_gid == model.st_gid;
}

}  // namespace

ReplacementFile::~ReplacementFile() {
  if (file_ != kInvalidFile) ::close(Fd(file_));
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
}

bool ReplacementFile::Fail(const std::string& reason) {
  error_ = reason;
  return false;
}

bool ReplacementFile::Create(const std::string& target) {
  target_ = target;
  error_.clear();
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    if ((st.st_mode & 0222) == 0) return Fail(kReadOnly);
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
      return Fail(errno == EACCES || errno == EPERM ? kReadOnly : LastErrorText());
  }
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = TemporaryNameBeside(target, ProcessId(), counter++);
    // Registered before the file exists, so there is no moment in which an
    // interruption could miss it.
    cleanup_ = std::make_unique<InterruptionCleanup>(path);
    file_ = CreateExclusive(path, exists);
    if (file_ != kInvalidFile) {
      temp_path_ = path;
      break;
    }
    const int reason = errno;
    cleanup_.reset();
    if (reason != EEXIST) {
      errno = reason;
      return Fail(LastErrorText());
    }
  }
  if (file_ == kInvalidFile) return Fail("no free temporary name");
  if (InterruptionStatus() != 0) return Fail("interrupted");
  return true;
}

bool ReplacementFile::Flush() {
  if (file_ == kInvalidFile) return Fail("no file");
  const int fd = Fd(file_);
  struct stat st;
  if (::stat(target_.c_str(), &st) == 0) TakeOverAttributes(fd, st);
  if (::fsync(fd) != 0) return Fail(LastErrorText());
  flushed_ = true;
  return true;
}

// A flushed file needs no second flush (a device flush even when nothing is
// dirty) unless its attributes must change again.
bool ReplacementFile::Commit() {
  if (file_ == kInvalidFile) return Fail("no file");
  const int fd = Fd(file_);
  bool dirty = !flushed_;
  struct stat st;
  if (::stat(target_.c_str(), &st) == 0) {
    struct stat own;
    if (dirty || ::fstat(fd, &own) != 0 || !SameAttributes(own, st)) {
      TakeOverAttributes(fd, st);
      dirty = true;
    }
  }
  if (dirty && ::fsync(fd) != 0) return Fail(LastErrorText());
  file_ = kInvalidFile;
  if (::close(fd) != 0) return Fail(LastErrorText());
  if (::rename(temp_path_.c_str(), target_.c_str()) != 0) return Fail(LastErrorText());
  temp_path_.clear();
  cleanup_.reset();
  return true;
}

}  // namespace platform
