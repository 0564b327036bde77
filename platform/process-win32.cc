#include "platform/process.h"
#include "platform/windows-win32.h"
// Last: its one-letter macros would clash with the C++ headers.
#include <mbctype.h>

namespace kestrane {

namespace platform {
namespace {

using win32::Widen;

// The token is a lock file that its holder keeps open without sharing and
// that the system deletes when the holder's handle goes, which it does when
// the process ends however it ends.
HANDLE HeldHandle(long file) { return LongToHandle(file); }

bool IsLinkAttributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

unsigned long ProcessId() { return static_cast<unsigned long>(::GetCurrentProcessId()); }

std::string TemporaryDirectory() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return std::string();
  std::string path = win32::Narrow(std::wstring_view(buffer, length));
  if (path.empty()) return path;
  if (path.back() != '\\' && path.back() != '/') path += '\\';
  return path;
}

LivenessToken::~LivenessToken() { Release(); }

bool LivenessToken::Acquire(const std::string& name, const std::function<void()>& after_create) {
  Release();
  // A link in place of the token is refused rather than followed.
  if (IsLinkAttributes(win32::AttributesOf(name))) return false;
  HANDLE handle = ::CreateFileW(
      Widen(name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    ::CloseHandle(handle);
    return false;
  }
  // Opened without sharing, the file is held from its creation on: there is
  // no window for another process.
  if (after_create) after_create();
  file_ = HandleToLong(handle);
  name_ = name;
  return true;
}

void LivenessToken::Release() {
  if (file_ < 0) return;
  // Closing the only handle deletes the file.
  ::CloseHandle(HeldHandle(file_));
  file_ = -1;
  name_.clear();
}

bool LivenessToken::IsHeld(const std::string& name) {
  const DWORD attributes = win32::AttributesOf(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
  }
  // A link or a directory under the token's name is someone else's: held.
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  HANDLE handle = ::CreateFileW(Widen(name).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
  }
  ::CloseHandle(handle);
  return false;
}

bool LivenessToken::RemoveStale(const std::string& name) {
  const DWORD attributes = win32::AttributesOf(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  // Opening without sharing fails while the holder lives; deleting through
  // the handle removes the file only when nobody holds it.
  HANDLE handle = ::CreateFileW(Widen(name).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(handle);
  return !PathExists(name);
}

ScopedSingleByteCodePage::ScopedSingleByteCodePage() : saved_(::_getmbcp()) {
  ::_setmbcp(_MB_CP_SBCS);
}

ScopedSingleByteCodePage::~ScopedSingleByteCodePage() { ::_setmbcp(saved_); }

}  // namespace platform

}  // namespace kestrane
