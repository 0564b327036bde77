#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "platform/process.h"
#include "platform/replacement_file.h"
#include "platform/retry-posix.h"
#include "platform/system_error.h"

namespace kestrane {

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

// The process's identity, asked once: the tool never changes it.
struct OwnIdentity {
  uid_t user = ::geteuid();
  gid_t group = ::getegid();
};

const OwnIdentity& Own() {
  static const OwnIdentity identity;
  return identity;
}

// Owner and group first: changing them clears the set-id bits, which the
// mode then restores. Failures to change them are expected (only root may
// give a file away) and leave the file this process's own.
template <typename Model>
void TakeOverAttributes(int fd, const Model& model) {
  const uid_t owner = static_cast<uid_t>(model.owner);
  const gid_t group = static_cast<gid_t>(model.group);
  if (owner != Own().user || group != Own().group) {
    if (::fchown(fd, owner, group) != 0) {
      [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), group);
    }
  }
  ::fchmod(fd, static_cast<mode_t>(model.mode));
}

template <typename Attributes>
Attributes AttributesOf(const struct stat& st) {
  Attributes attributes;
  attributes.known = true;
  attributes.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  attributes.owner = static_cast<std::uint32_t>(st.st_uid);
  attributes.group = static_cast<std::uint32_t>(st.st_gid);
  return attributes;
}

template <typename Attributes>
bool SameAttributes(const Attributes& a, const Attributes& b) {
  return a.known == b.known && a.mode == b.mode && a.owner == b.owner && a.group == b.group;
}

}  // namespace

// A path reference needs no read access and keeps the inode, whose blocks
// the file system then frees at the close instead of in the rename.
void ReplacedFile::Hold(const std::string& path) {
  Release();
#ifdef O_PATH
  const int flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
#else
  const int flags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
#endif
  const int fd = RetryOnInterrupt([&] { return ::open(path.c_str(), flags); });
  if (fd >= 0) handle_ = static_cast<OsFile>(fd);
}

void ReplacedFile::Release() {
  if (handle_ == kInvalidFile) return;
  ::close(Fd(handle_));
  handle_ = kInvalidFile;
}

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
  target_attributes_ = Attributes();
  error_.clear();
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    target_attributes_ = AttributesOf<Attributes>(st);
    if ((st.st_mode & 0222) == 0) return Fail(kReadOnly);
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
      return Fail(errno == EACCES || errno == EPERM ? kReadOnly : LastErrorText());
  }
  static std::atomic<unsigned> counter{0};
  static const unsigned long process_id = ProcessId();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = TemporaryNameBeside(target, process_id, counter++);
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
  if (InterruptionStatus() != 0 && !after_interruption_) return Fail("interrupted");
  return true;
}

bool ReplacementFile::Close() {
  if (file_ == kInvalidFile) return true;
  const int fd = Fd(file_);
  file_ = kInvalidFile;
  if (::close(fd) != 0) return Fail(LastErrorText());
  return true;
}

namespace {

// The temporary file's descriptor: the open one, or one opened again for
// the moment (closed with the object).
class TempDescriptor {
 public:
  TempDescriptor(OsFile open, const std::string& path) {
    if (open != kInvalidFile) {
      fd_ = Fd(open);
    } else if (!path.empty()) {
      fd_ = RetryOnInterrupt([&] { return ::open(path.c_str(), O_WRONLY | O_CLOEXEC); });
      owned_ = fd_ >= 0;
    }
  }
  ~TempDescriptor() {
    if (owned_) ::close(fd_);
  }
  TempDescriptor(const TempDescriptor&) = delete;
  TempDescriptor& operator=(const TempDescriptor&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool owned_ = false;
};

}  // namespace

// The attributes the target had when Create looked: Commit looks again.
bool ReplacementFile::Flush() {
  if (file_ == kInvalidFile && temp_path_.empty()) return Fail("no file");
  const TempDescriptor temp(file_, temp_path_);
  if (temp.fd() < 0) return Fail(LastErrorText());
  if (target_attributes_.known) TakeOverAttributes(temp.fd(), target_attributes_);
  if (::fsync(temp.fd()) != 0) return Fail(LastErrorText());
  flushed_ = true;
  return true;
}

// A flushed file needs no second flush (a device flush even when nothing is
// dirty) unless the target's attributes changed since Flush took them over.
// Taking the same ones over again would end as the first time did (an
// owner only root may give stays this process's own), so they are compared
// with what was taken over, not with what the file ended up with.
bool ReplacementFile::Commit(ReplacedFile* replaced) {
  if (file_ == kInvalidFile && temp_path_.empty()) return Fail("no file");
  struct stat st;
  const bool target_exists = ::stat(target_.c_str(), &st) == 0;
  const Attributes now = target_exists ? AttributesOf<Attributes>(st) : Attributes();
  if (!flushed_ || (target_exists && !SameAttributes(now, target_attributes_))) {
    const TempDescriptor temp(file_, temp_path_);
    if (temp.fd() < 0) return Fail(LastErrorText());
    if (target_exists) TakeOverAttributes(temp.fd(), now);
    if (::fsync(temp.fd()) != 0) return Fail(LastErrorText());
  }
  if (!Close()) return false;
  if (replaced != nullptr) replaced->Hold(target_);
  if (::rename(temp_path_.c_str(), target_.c_str()) != 0) {
    if (replaced != nullptr) replaced->Release();
    return Fail(LastErrorText());
  }
  temp_path_.clear();
  cleanup_.reset();
  return true;
}

}  // namespace platform

}  // namespace kestrane
