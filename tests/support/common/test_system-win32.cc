#include <stdlib.h>

#include <cstdio>
#include <stdexcept>

#include "platform/windows-win32.h"
#include "support/common/test_system.h"

namespace kestrane {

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

// Windows lets only privileged users (or developer mode) make links, and
// Wine's cannot be opened through, so the tests' link cases are POSIX's.
bool MakeFileLink(const std::string& /*target*/, const std::string& /*link*/) { return false; }

// A file handle has no non-blocking mode; only pipes do, and a file opened
// for reading is never one.
bool ReadsBlock(std::intptr_t /*file*/) { return true; }

// Every kind of handle counts, not only files; the tests compare counts
// around opening and closing files, with nothing else opened between.
int OpenHandleCount() {
  DWORD count = 0;
  if (!::GetProcessHandleCount(::GetCurrentProcess(), &count) || count == 0) return -1;
  return static_cast<int>(count);
}

std::string ThisProgram() {
  wchar_t buffer[32768];
  const DWORD length = ::GetModuleFileNameW(nullptr, buffer, 32768);
  return platform::win32::Narrow(std::wstring_view(buffer, length));
}

// Windows has no per-process file size limit.
ScopedFileSizeLimit::ScopedFileSizeLimit(std::uint64_t /*bytes*/) {}
ScopedFileSizeLimit::~ScopedFileSizeLimit() = default;

}  // namespace testsys

}  // namespace kestrane
