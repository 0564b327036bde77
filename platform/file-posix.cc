#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"
#include "platform/retry-posix.h"

namespace kestrane {

namespace platform {
namespace {

int Fd(OsFile file) { return static_cast<int>(file); }

OsFile Open(const std::string& path, int flags, mode_t mode = 0) {
  const int fd = RetryOnInterrupt([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
  return fd < 0 ? kInvalidFile : static_cast<OsFile>(fd);
}

// Without O_NONBLOCK the open of a FIFO would wait for a writer, and a
// terminal or device may wait for input: the kind is checked first. The
// flag stays set: reads of a regular file never wait for data to arrive,
// so it changes nothing for the only kind handed out.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The file opened for reading if it is a regular file, with its size;
// otherwise closed.
OsFile KeepIfRegular(int fd, std::uint64_t* size) {
  if (fd < 0) return kInvalidFile;
  const OsFile file = static_cast<OsFile>(fd);
  struct stat st;
  int reason = 0;
  if (::fstat(Fd(file), &st) != 0) {
    reason = errno;
  } else if (S_ISDIR(st.st_mode)) {
    reason = EISDIR;  // Windows cannot open a directory as a file; neither do we
  } else if (!S_ISREG(st.st_mode)) {
    reason = ENXIO;
  }
  if (reason != 0) {
    ::close(Fd(file));
    errno = reason;
    return kInvalidFile;
  }
  *size = static_cast<std::uint64_t>(st.st_size);
  return file;
}

}  // namespace

OsFile OpenForRead(const std::string& path) {
  std::uint64_t size = 0;
  return OpenForRead(path, &size);
}

OsFile OpenForRead(const std::string& path, std::uint64_t* size) {
  return KeepIfRegular(RetryOnInterrupt([&] { return ::open(path.c_str(), kReadFlags); }), size);
}

OsFile OpenDirectoryForLookups(const std::string& path) {
  const int fd = RetryOnInterrupt(
      [&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC); });
  return fd < 0 ? kInvalidFile : static_cast<OsFile>(fd);
}

void CloseDirectoryForLookups(OsFile directory) {
  if (directory != kInvalidFile) ::close(Fd(directory));
}

OsFile OpenForReadBelow(OsFile directory, const std::string& path, std::size_t relative_start,
                        std::uint64_t* size) {
  // Separators after the directory's part lead nowhere but into it, as in
  // the full path; a relative part that began with one would be absolute.
  std::size_t start = relative_start;
  while (start < path.size() && path[start] == '/') ++start;
  if (directory == kInvalidFile || start >= path.size()) return OpenForRead(path, size);
  const char* relative = path.c_str() + start;
  return KeepIfRegular(
      RetryOnInterrupt([&] { return ::openat(Fd(directory), relative, kReadFlags); }), size);
}

OsFile OpenInputForRead(const std::string& path) {
  OsFile file = Open(path, O_RDONLY | O_NOCTTY);
  if (file == kInvalidFile) return file;
  struct stat st;
  int reason = 0;
  if (::fstat(Fd(file), &st) != 0) {
    reason = errno;
  } else if (S_ISDIR(st.st_mode)) {
    reason = EISDIR;
  } else {
    return file;
  }
  ::close(Fd(file));
  errno = reason;
  return kInvalidFile;
}

OsFile OpenExistingForWrite(const std::string& path) {
  OsFile file = Open(path, O_WRONLY | O_NOCTTY);
  if (file == kInvalidFile) return file;
  struct stat st;
  if (::fstat(Fd(file), &st) == 0 && !S_ISDIR(st.st_mode)) return file;
  ::close(Fd(file));
  errno = EISDIR;
  return kInvalidFile;
}

OsFile CreateForWrite(const std::string& path, bool also_read) {
  return Open(path, (also_read ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC, 0666);
}

OsFile CreatePrivateFile(const std::string& path) {
  return Open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
}

OsFile CreateNewFile(const std::string& path) {
  return Open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
}

bool CloseFile(OsFile file) {
  if (file == kInvalidFile) return false;
  return ::close(Fd(file)) == 0;
}

bool ReadFile(OsFile file, void* buffer, std::size_t count, std::size_t* done) {
  *done = 0;
  char* out = static_cast<char*>(buffer);
  while (*done < count) {
    const ssize_t got =
        RetryOnInterrupt([&] { return ::read(Fd(file), out + *done, count - *done); });
    if (got < 0) return false;
    if (got == 0) break;
    *done += static_cast<std::size_t>(got);
  }
  return true;
}

bool WriteFile(OsFile file, const void* buffer, std::size_t count, std::size_t* done) {
  *done = 0;
  const char* in = static_cast<const char*>(buffer);
  while (*done < count) {
    const ssize_t put =
        RetryOnInterrupt([&] { return ::write(Fd(file), in + *done, count - *done); });
    if (put < 0) return false;
    if (put == 0) break;
    *done += static_cast<std::size_t>(put);
  }
  return true;
}

// pread never moves the file pointer.
bool ReadFileAt(OsFile file, std::uint64_t offset, void* buffer, std::size_t count,
                std::size_t* done, FilePointer /*pointer*/) {
  *done = 0;
  char* out = static_cast<char*>(buffer);
  while (*done < count) {
    const ssize_t got = RetryOnInterrupt([&] {
      return ::pread(Fd(file), out + *done, count - *done, static_cast<off_t>(offset + *done));
    });
    if (got < 0) return false;
    if (got == 0) break;
    *done += static_cast<std::size_t>(got);
  }
  return true;
}

bool WriteFileAt(OsFile file, std::uint64_t offset, const void* buffer, std::size_t count,
                 std::size_t* done) {
  *done = 0;
  const char* in = static_cast<const char*>(buffer);
  while (*done < count) {
    const ssize_t put = RetryOnInterrupt([&] {
      return ::pwrite(Fd(file), in + *done, count - *done, static_cast<off_t>(offset + *done));
    });
    if (put < 0) return false;
    if (put == 0) break;
    *done += static_cast<std::size_t>(put);
  }
  return true;
}

bool SeekFile(OsFile file, std::int64_t distance, SeekOrigin origin, std::uint64_t* new_position) {
  int whence = origin == SeekOrigin::kBegin     ? SEEK_SET
               : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                : SEEK_END;
  off_t result = ::lseek(Fd(file), static_cast<off_t>(distance), whence);
  if (result < 0) return false;
  if (new_position) *new_position = static_cast<std::uint64_t>(result);
  return true;
}

bool GetFileSize(OsFile file, std::uint64_t* size) {
  struct stat st;
  if (::fstat(Fd(file), &st) != 0) return false;
  *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool SetEndOfFile(OsFile file) {
  off_t position = ::lseek(Fd(file), 0, SEEK_CUR);
  if (position < 0) return false;
  return ::ftruncate(Fd(file), position) == 0;
}

bool FlushFile(OsFile file) { return ::fsync(Fd(file)) == 0; }

void StartWritingOut(OsFile file) {
  // From the start to the end of the file; pages already on their way are
  // left as they are.
  ::sync_file_range(Fd(file), 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool DeleteFile(const std::string& path) {
  struct stat st;
  // Deleting a file never removes a directory, as on Windows.
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 || ::lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

PathKind GetPathKind(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return PathKind::kMissing;
  if (S_ISREG(st.st_mode)) return PathKind::kRegularFile;
  if (S_ISDIR(st.st_mode)) return PathKind::kDirectory;
  return PathKind::kOther;
}

bool ResolvePath(const std::string& path, std::string* resolved) {
  char* full = ::realpath(path.c_str(), nullptr);
  if (full == nullptr) return false;
  resolved->assign(full);
  ::free(full);
  return true;
}

bool ReplaceFile(const std::string& source, const std::string& target) {
  return ::rename(source.c_str(), target.c_str()) == 0;
}

bool CreateHardLink(const std::string& existing, const std::string& link_path) {
  return RetryOnInterrupt([&] { return ::link(existing.c_str(), link_path.c_str()); }) == 0;
}

void CopyPermissions(const std::string& model, const std::string& path) {
  struct stat st;
  if (::stat(model.c_str(), &st) != 0) {
    // A new file gets the usual permissions of a created file.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(path.c_str(), 0666 & ~mask);
    return;
  }
  ::chmod(path.c_str(), st.st_mode & 07777);
}

}  // namespace platform

}  // namespace kestrane
