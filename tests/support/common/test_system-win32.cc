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

namespace {

// The region whose access violations stand for in-page errors.
const std::uint8_t* failing_begin = nullptr;
const std::uint8_t* failing_end = nullptr;

// Called before the platform layer's own handler (it comes first in line,
// added later), it changes the code of a fault in the failing region and
// lets the search go on.
LONG CALLBACK AsInPageError(EXCEPTION_POINTERS* pointers) {
  EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2)
    return EXCEPTION_CONTINUE_SEARCH;
  const auto* address = reinterpret_cast<const std::uint8_t*>(record->ExceptionInformation[1]);
  if (address >= failing_begin && address < failing_end) {
    record->ExceptionCode = EXCEPTION_IN_PAGE_ERROR;
    record->ExceptionInformation[2] = static_cast<ULONG_PTR>(0xC000009CL);  // device data error
    record->NumberParameters = 3;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void MakeViewFail(const std::string& path, const std::uint8_t* view, std::size_t size) {
  if (ShrinkMappedFile(path)) return;
  DWORD old = 0;
  if (!::VirtualProtect(const_cast<std::uint8_t*>(view), size, PAGE_NOACCESS, &old))
    throw std::runtime_error("cannot protect the view of " + path);
  failing_begin = view;
  failing_end = view + size;
  static const PVOID handler = ::AddVectoredExceptionHandler(1, AsInPageError);
  (void)handler;
}

void RaiseStorageFault() { ::RaiseException(EXCEPTION_IN_PAGE_ERROR, 0, 0, nullptr); }

// Windows has no per-process file size limit.
ScopedFileSizeLimit::ScopedFileSizeLimit(std::uint64_t /*bytes*/) {}
ScopedFileSizeLimit::~ScopedFileSizeLimit() = default;

}  // namespace testsys

}  // namespace kestrane
