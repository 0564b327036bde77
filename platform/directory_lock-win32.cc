#include <cstdio>

#include "platform/directory_lock.h"
#include "platform/system_error.h"
#include "platform/windows-win32.h"

namespace kestrane {

namespace platform {

// A directory cannot be locked as a file can, and opening it without sharing
// would keep every other program from listing it. The lock is a named
// semaphore of one count, named by the directory's identity (volume and file
// index), so two paths to one directory meet. The system destroys it with
// the last handle, when the holder ends, however it ends; a process that
// finds it taken closes its handle at once.
DirectoryLock::Result DirectoryLock::TryLock(const std::string& directory) {
  Unlock();
  error_.clear();
  HANDLE handle = ::CreateFileW(win32::Widen(directory).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error_ = LastErrorText();
    return Result::kFailed;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  if (!known) error_ = LastErrorText();
  ::CloseHandle(handle);
  if (!known) return Result::kFailed;
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ::SetLastError(ERROR_DIRECTORY);
    error_ = LastErrorText();
    return Result::kFailed;
  }

  wchar_t name[80];
  std::swprintf(name, sizeof(name) / sizeof(name[0]), L"Kestrane.DirectoryLock.%08lx.%08lx%08lx",
                static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh),
                static_cast<unsigned long>(info.nFileIndexLow));
  HANDLE semaphore = ::CreateSemaphoreW(nullptr, 1, 1, name);
  if (semaphore == nullptr) {
    error_ = LastErrorText();
    return Result::kFailed;
  }
  const DWORD waited = ::WaitForSingleObject(semaphore, 0);
  if (waited != WAIT_OBJECT_0) {
    if (waited == WAIT_TIMEOUT) {
      ::SetLastError(ERROR_LOCK_VIOLATION);
    }
    error_ = LastErrorText();
    ::CloseHandle(semaphore);
    return waited == WAIT_TIMEOUT ? Result::kHeldElsewhere : Result::kFailed;
  }
  handle_ = reinterpret_cast<std::intptr_t>(semaphore);
  return Result::kLocked;
}

void DirectoryLock::Unlock() {
  if (handle_ == -1) return;
  HANDLE semaphore = reinterpret_cast<HANDLE>(handle_);
  ::ReleaseSemaphore(semaphore, 1, nullptr);
  ::CloseHandle(semaphore);
  handle_ = -1;
}

DirectoryLock::~DirectoryLock() { Unlock(); }

}  // namespace platform

}  // namespace kestrane
