#include <stdlib.h>

#include <cstdio>

#include "platform/windows-win32.h"
#include "support/common/test_system.h"

namespace testsys {

using platform::win32::Widen;

// Through the C runtime, which passes the change on to the process's own
// environment block, where GetTempPath reads it.
void SetVariable(const std::string& name, const std::string& value) {
  ::_wputenv_s(Widen(name).c_str(), Widen(value).c_str());
}

void UnsetVariable(const std::string& name) { ::_wputenv_s(Widen(name).c_str(), L""); }

std::vector<std::string> TemporaryDirectoryVariables() { return {"TMP", "TEMP"}; }

std::string DefaultTemporaryDirectory() { return std::string(); }

bool ShrinkMappedFile(const std::string& path) {
  // Windows refuses while a view is mapped (ERROR_USER_MAPPED_FILE).
  HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool shrunk = ::SetEndOfFile(file) != 0;
  ::CloseHandle(file);
  return shrunk;
}

ScopedStandardOutputToFile::ScopedStandardOutputToFile(const std::string& path) {
  std::fflush(stdout);
  HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  saved_handle_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetStdHandle(STD_OUTPUT_HANDLE, file);
  saved_ = 1;
}

void ScopedStandardOutputToFile::Restore() {
  if (saved_ < 0) return;
  std::fflush(stdout);
  HANDLE file = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetStdHandle(STD_OUTPUT_HANDLE, saved_handle_);
  ::CloseHandle(file);
  saved_ = -1;
}

void RaiseStorageFault() { ::RaiseException(EXCEPTION_IN_PAGE_ERROR, 0, 0, nullptr); }

// Windows has no per-process file size limit.
ScopedFileSizeLimit::ScopedFileSizeLimit(std::uint64_t /*bytes*/) {}
ScopedFileSizeLimit::~ScopedFileSizeLimit() = default;

}  // namespace testsys
