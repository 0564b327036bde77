#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "support/common/test_system.h"

namespace kestrane {

namespace testsys {

void SetVariable(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void UnsetVariable(const std::string& name) { ::unsetenv(name.c_str()); }

std::vector<std::string> TemporaryDirectoryVariables() { return {"TMPDIR"}; }

std::string DefaultTemporaryDirectory() { return "/tmp/"; }

bool ShrinkMappedFile(const std::string& path) { return ::truncate(path.c_str(), 0) == 0; }

ScopedStandardOutputToFile::ScopedStandardOutputToFile(const std::string& path) {
  // Text still in the stdio buffer belongs to the old output; without the flush it would end up in
  // the file.
  std::fflush(stdout);
  saved_ = ::dup(1);
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ::dup2(file, 1);
  ::close(file);
}

void ScopedStandardOutputToFile::Restore() {
  // A negative saved_ means nothing is left to restore, so the destructor may follow an explicit
  // call.
  if (saved_ < 0) return;
  // Flushed while descriptor 1 is still the file, so that buffered text lands there.
  std::fflush(stdout);
  ::dup2(static_cast<int>(saved_), 1);
  ::close(static_cast<int>(saved_));
  saved_ = -1;
}

bool MakeFileLink(const std::string& target, const std::string& link) {
  return ::symlink(target.c_str(), link.c_str()) == 0;
}

bool ReadsBlock(std::intptr_t file) {
  struct stat st;
  const int fd = static_cast<int>(file);
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return true;
  // For anything but a regular file the descriptor's O_NONBLOCK flag decides.
  return (::fcntl(fd, F_GETFL) & O_NONBLOCK) == 0;
}

int OpenHandleCount() {
  std::error_code error;
  int count = 0;
  // The listing includes the descriptor opened to read it, so results are for comparing with each
  // other. Where /proc is absent the answer is -1.
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error))
    ++count;
  return error ? -1 : count;
}

std::string ThisProgram() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

ScopedFileSizeLimit::ScopedFileSizeLimit(std::uint64_t bytes) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
  saved_ = limit.rlim_cur;
  // Past the limit a write fails with EFBIG instead of ending the process.
  saved_handler_ = ::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit moves; the hard limit stays, so the process may raise the soft one again
  // later.
  limit.rlim_cur = bytes;
  active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  // The destructor does nothing when inactive, so the handler has to go back here.
  if (!active_) ::signal(SIGXFSZ, saved_handler_);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  if (!active_) return;
  struct rlimit limit;
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = saved_;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ::signal(SIGXFSZ, saved_handler_);
}

}  // namespace testsys

}  // namespace kestrane
