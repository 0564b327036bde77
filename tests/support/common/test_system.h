// The few things tests ask of the operating system beyond the platform
// layer: environment variables, a simulated storage fault, a file size
// limit. One -posix and one -win32 file implement them.
#ifndef KESTRANE_TESTS_SUPPORT_COMMON_TEST_SYSTEM_H_
#define KESTRANE_TESTS_SUPPORT_COMMON_TEST_SYSTEM_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kestrane {

namespace testsys {

void SetVariable(const std::string& name, const std::string& value);
void UnsetVariable(const std::string& name);

// The environment variables through which the system names the user's
// temporary directory, most binding first.
std::vector<std::string> TemporaryDirectoryVariables();
// "NAME=directory" for each of them, for a child's environment.
std::vector<std::string> TemporaryDirectoryEnvironment(const std::string& directory);
// The temporary directory the system falls back to when none of the
// variables is set; empty where that depends on the user.
std::string DefaultTemporaryDirectory();

// Sets every temporary directory variable for the object's lifetime.
class ScopedTemporaryDirectory {
 public:
  explicit ScopedTemporaryDirectory(const std::string& directory);
  ~ScopedTemporaryDirectory();
  ScopedTemporaryDirectory(const ScopedTemporaryDirectory&) = delete;
  ScopedTemporaryDirectory& operator=(const ScopedTemporaryDirectory&) = delete;

 private:
  struct Saved {
    std::string name;
    bool had = false;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// Sends the process's standard output (what the system, not only the C
// runtime, knows as it) to the file |path| until Restore() or destruction.
class ScopedStandardOutputToFile {
 public:
  explicit ScopedStandardOutputToFile(const std::string& path);
  ~ScopedStandardOutputToFile() { Restore(); }
  ScopedStandardOutputToFile(const ScopedStandardOutputToFile&) = delete;
  ScopedStandardOutputToFile& operator=(const ScopedStandardOutputToFile&) = delete;
  void Restore();

 private:
  long saved_ = -1;
  [[maybe_unused]] void* saved_handle_ = nullptr;  // the Win32 handle
};

// Makes |link| a symbolic link to the file |target|; false where this
// process may not make one.
bool MakeFileLink(const std::string& target, const std::string& link);

// True when reads of the open |file| wait for data as usual: it is a regular
// file (whose reads never find "no data yet", whatever the descriptor's
// flags) or was not left in a non-blocking mode.
bool ReadsBlock(std::intptr_t file);

// How many files (descriptors, handles) the process has open; -1 when the
// system does not tell.
int OpenHandleCount();

// The path of the running test program, to start it again as a helper.
std::string ThisProgram();

// Cuts a file that a reader holds open to size 0, so that its reads fail
// under the reader; false where the system refuses.
bool ShrinkMappedFile(const std::string& path);

// Limits the size of the files this process writes, for the object's
// lifetime; active() is false where the system has no such limit.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(std::uint64_t bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
  bool active() const { return active_; }

 private:
  bool active_ = false;
  std::uint64_t saved_ = 0;
  void (*saved_handler_)(int) = nullptr;
};

}  // namespace testsys

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_COMMON_TEST_SYSTEM_H_
