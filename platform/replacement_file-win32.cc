#include <atomic>

#include "platform/process.h"
#include "platform/replacement_file.h"
#include "platform/system_error.h"
#include "platform/windows-win32.h"

namespace kestrane {

namespace platform {
namespace {

using win32::Widen;

constexpr char kReadOnly[] = "read-only file";

// A new file, never an existing one or a link. Others may read it and the
// interruption handler may delete it while it is open.
HANDLE CreateExclusive(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether this user may write the existing |target|: opening it for writing
// (without changing it) asks the file's access list.
bool MayWrite(const std::wstring& target, DWORD* error) {
  HANDLE handle = ::CreateFileW(target.c_str(), FILE_WRITE_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = ::GetLastError();
    return false;
  }
  ::CloseHandle(handle);
  return true;
}

}  // namespace

ReplacementFile::~ReplacementFile() {
  if (file_ != kInvalidFile) ::CloseHandle(win32::ToHandle(file_));
  if (!temp_path_.empty()) ::DeleteFileW(Widen(temp_path_).c_str());
}

bool ReplacementFile::Fail(const std::string& reason) {
  error_ = reason;
  return false;
}

bool ReplacementFile::Create(const std::string& target) {
  target_ = target;
  error_.clear();
  const std::wstring wide_target = Widen(target);
  const DWORD attributes = ::GetFileAttributesW(wide_target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists) {
    if (attributes & FILE_ATTRIBUTE_READONLY) return Fail(kReadOnly);
    DWORD error = 0;
    if (!MayWrite(wide_target, &error)) {
      if (error == ERROR_ACCESS_DENIED) return Fail(kReadOnly);
      ::SetLastError(error);
      return Fail(LastErrorText());
    }
  }
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = TemporaryNameBeside(target, ProcessId(), counter++);
    // Registered before the file exists, so there is no moment in which an
    // interruption could miss it.
    cleanup_ = std::make_unique<InterruptionCleanup>(path);
    HANDLE handle = CreateExclusive(Widen(path));
    if (handle != INVALID_HANDLE_VALUE) {
      file_ = win32::ToOsFile(handle);
      temp_path_ = path;
      break;
    }
    const DWORD reason = ::GetLastError();
    cleanup_.reset();
    if (reason != ERROR_FILE_EXISTS && reason != ERROR_ALREADY_EXISTS) {
      ::SetLastError(reason);
      return Fail(LastErrorText());
    }
  }
  if (file_ == kInvalidFile) return Fail("no free temporary name");
  if (InterruptionStatus() != 0 && !after_interruption_) return Fail("interrupted");
  return true;
}

bool ReplacementFile::Close() {
  if (file_ == kInvalidFile) return true;
  HANDLE handle = win32::ToHandle(file_);
  file_ = kInvalidFile;
  if (!::CloseHandle(handle)) return Fail(LastErrorText());
  return true;
}

namespace {

// Flushes the temporary file, through a handle opened again once it is closed.
bool FlushTemporary(OsFile file, const std::string& temp_path) {
  if (file != kInvalidFile) return ::FlushFileBuffers(win32::ToHandle(file)) != 0;
  HANDLE handle = ::CreateFileW(Widen(temp_path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool flushed = ::FlushFileBuffers(handle) != 0;
  const DWORD error = ::GetLastError();
  ::CloseHandle(handle);
  ::SetLastError(error);
  return flushed;
}

}  // namespace

// The target's attributes come with ReplaceFile at the commit.
bool ReplacementFile::Flush() {
  if (file_ == kInvalidFile && temp_path_.empty()) return Fail("no file");
  if (!FlushTemporary(file_, temp_path_)) return Fail(LastErrorText());
  flushed_ = true;
  return true;
}

// ReplaceFile gives the old file's storage back on its own terms; there is
// nothing to hold.
void ReplacedFile::Hold(const std::string&) { Release(); }

void ReplacedFile::Release() { handle_ = kInvalidFile; }

bool ReplacementFile::Commit(ReplacedFile*) {
  if (file_ == kInvalidFile && temp_path_.empty()) return Fail("no file");
  if (!flushed_ && !FlushTemporary(file_, temp_path_)) return Fail(LastErrorText());
  if (!Close()) return false;
  const std::wstring source = Widen(temp_path_);
  const std::wstring target = Widen(target_);
  // An existing target is replaced with ReplaceFile, which keeps what the
  // file carries besides its bytes: its access list, attributes, creation
  // time. A new one is a plain rename.
  bool replaced;
  if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
    replaced = ::ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
  } else {
    replaced = ::MoveFileExW(source.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!replaced) return Fail(LastErrorText());
  temp_path_.clear();
  cleanup_.reset();
  return true;
}

}  // namespace platform

}  // namespace kestrane
