#include <optional>

#include "platform/file.h"
#include "platform/windows-win32.h"

namespace kestrane {

namespace platform {
namespace {

using win32::ToHandle;
using win32::ToOsFile;
using win32::Widen;

// Readers let others read, write, delete and rename the file, so a file
// being read can be replaced under them, as on POSIX.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The largest single transfer; the loops below go on for the rest.
constexpr std::size_t kMaxTransfer = 1u << 30;

DWORD Chunk(std::size_t remaining) {
  return static_cast<DWORD>(remaining < kMaxTransfer ? remaining : kMaxTransfer);
}

OsFile Create(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  HANDLE handle =
      ::CreateFileW(Widen(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
  return ToOsFile(handle);
}

bool IsLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED overlapped = {};
  overlapped.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

// A positioned transfer on a synchronous handle moves the file pointer; it
// is put back so the positioned forms leave it where it was.
class KeepFilePointer {
 public:
  explicit KeepFilePointer(HANDLE handle) : handle_(handle) {
    LARGE_INTEGER zero = {};
    kept_ = ::SetFilePointerEx(handle_, zero, &position_, FILE_CURRENT) != 0;
  }
  ~KeepFilePointer() {
    if (kept_) ::SetFilePointerEx(handle_, position_, nullptr, FILE_BEGIN);
  }
  KeepFilePointer(const KeepFilePointer&) = delete;
  KeepFilePointer& operator=(const KeepFilePointer&) = delete;

 private:
  HANDLE handle_;
  LARGE_INTEGER position_ = {};
  bool kept_ = false;
};

}  // namespace

OsFile OpenForRead(const std::string& path) {
  // Without backup semantics a directory cannot be opened: it is no file.
  // A device or a pipe opens, and is refused here.
  OsFile file = Create(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (file == kInvalidFile) return file;
  if (::GetFileType(ToHandle(file)) != FILE_TYPE_DISK) {
    ::CloseHandle(ToHandle(file));
    ::SetLastError(ERROR_BAD_FILE_TYPE);
    return kInvalidFile;
  }
  return file;
}

OsFile OpenForRead(const std::string& path, std::uint64_t* size) {
  OsFile file = OpenForRead(path);
  if (file == kInvalidFile) return file;
  LARGE_INTEGER result;
  if (!::GetFileSizeEx(ToHandle(file), &result)) {
    const DWORD reason = ::GetLastError();
    ::CloseHandle(ToHandle(file));
    ::SetLastError(reason);
    return kInvalidFile;
  }
  *size = static_cast<std::uint64_t>(result.QuadPart);
  return file;
}

// CreateFileW looks every path up whole: no directory is held.
OsFile OpenDirectoryForLookups(const std::string& /*path*/) { return kInvalidFile; }

void CloseDirectoryForLookups(OsFile /*directory*/) {}

OsFile OpenForReadBelow(OsFile /*directory*/, const std::string& path,
                        std::size_t /*relative_start*/, std::uint64_t* size) {
  return OpenForRead(path, size);
}

OsFile OpenInputForRead(const std::string& path) {
  // Without backup semantics a directory does not open.
  return Create(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
}

OsFile OpenExistingForWrite(const std::string& path) {
  if (IsDirectory(path)) {
    ::SetLastError(ERROR_DIRECTORY);
    return kInvalidFile;
  }
  return Create(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                FILE_ATTRIBUTE_NORMAL);
}

OsFile CreateForWrite(const std::string& path, bool also_read) {
  DWORD access = GENERIC_WRITE | (also_read ? GENERIC_READ : 0);
  return Create(path, access, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_ALWAYS,
                FILE_ATTRIBUTE_NORMAL);
}

OsFile CreatePrivateFile(const std::string& path) {
  // A link in place of the file is refused rather than written through. The
  // file inherits the instance directory's access, which is the user's own.
  if (IsLink(win32::AttributesOf(path))) return kInvalidFile;
  return Create(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_ALWAYS,
                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_OPEN_REPARSE_POINT);
}

OsFile CreateNewFile(const std::string& path) {
  return Create(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW,
                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
}

bool CloseFile(OsFile file) {
  if (file == kInvalidFile) return false;
  return ::CloseHandle(ToHandle(file)) != 0;
}

bool ReadFile(OsFile file, void* buffer, std::size_t count, std::size_t* done) {
  *done = 0;
  char* out = static_cast<char*>(buffer);
  while (*done < count) {
    DWORD got = 0;
    if (!::ReadFile(ToHandle(file), out + *done, Chunk(count - *done), &got, nullptr)) {
      if (::GetLastError() == ERROR_BROKEN_PIPE) break;  // a pipe's writer is gone: its end
      return false;
    }
    if (got == 0) break;
    *done += got;
  }
  return true;
}

bool WriteFile(OsFile file, const void* buffer, std::size_t count, std::size_t* done) {
  *done = 0;
  const char* in = static_cast<const char*>(buffer);
  while (*done < count) {
    DWORD put = 0;
    if (!::WriteFile(ToHandle(file), in + *done, Chunk(count - *done), &put, nullptr)) return false;
    if (put == 0) break;
    *done += put;
  }
  return true;
}

bool ReadFileAt(OsFile file, std::uint64_t offset, void* buffer, std::size_t count,
                std::size_t* done, FilePointer pointer) {
  *done = 0;
  std::optional<KeepFilePointer> keep;
  if (pointer == FilePointer::kKept) keep.emplace(ToHandle(file));
  char* out = static_cast<char*>(buffer);
  while (*done < count) {
    OVERLAPPED overlapped = At(offset + *done);
    DWORD got = 0;
    if (!::ReadFile(ToHandle(file), out + *done, Chunk(count - *done), &got, &overlapped)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return false;
    }
    if (got == 0) break;
    *done += got;
  }
  return true;
}

bool WriteFileAt(OsFile file, std::uint64_t offset, const void* buffer, std::size_t count,
                 std::size_t* done) {
  *done = 0;
  KeepFilePointer keep(ToHandle(file));
  const char* in = static_cast<const char*>(buffer);
  while (*done < count) {
    OVERLAPPED overlapped = At(offset + *done);
    DWORD put = 0;
    if (!::WriteFile(ToHandle(file), in + *done, Chunk(count - *done), &put, &overlapped))
      return false;
    if (put == 0) break;
    *done += put;
  }
  return true;
}

bool SeekFile(OsFile file, std::int64_t distance, SeekOrigin origin, std::uint64_t* new_position) {
  DWORD method = origin == SeekOrigin::kBegin     ? FILE_BEGIN
                 : origin == SeekOrigin::kCurrent ? FILE_CURRENT
                                                  : FILE_END;
  LARGE_INTEGER move;
  move.QuadPart = distance;
  LARGE_INTEGER result;
  if (!::SetFilePointerEx(ToHandle(file), move, &result, method)) return false;
  if (new_position) *new_position = static_cast<std::uint64_t>(result.QuadPart);
  return true;
}

bool GetFileSize(OsFile file, std::uint64_t* size) {
  LARGE_INTEGER result;
  if (!::GetFileSizeEx(ToHandle(file), &result)) return false;
  *size = static_cast<std::uint64_t>(result.QuadPart);
  return true;
}

bool SetEndOfFile(OsFile file) { return ::SetEndOfFile(ToHandle(file)) != 0; }

bool FlushFile(OsFile file) { return ::FlushFileBuffers(ToHandle(file)) != 0; }

// Windows writes a file's cached pages out on its own schedule and has no
// call that starts it early without waiting.
void StartWritingOut(OsFile) {}

bool DeleteFile(const std::string& path) {
  const std::wstring wide = Widen(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    // A link to a directory is removed as the link it is; a directory itself
    // is never deleted as a file.
    return IsLink(attributes) && ::RemoveDirectoryW(wide.c_str()) != 0;
  }
  return ::DeleteFileW(wide.c_str()) != 0;
}

bool PathExists(const std::string& path) {
  return win32::AttributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::string& path) {
  const std::wstring wide = Widen(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  if (!IsLink(attributes)) return true;
  // A link counts when its target is a directory.
  HANDLE handle = ::CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool directory = ::GetFileInformationByHandle(handle, &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  ::CloseHandle(handle);
  return directory;
}

PathKind GetPathKind(const std::string& path) {
  HANDLE handle = ::CreateFileW(Widen(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return PathKind::kMissing;
  PathKind kind = PathKind::kOther;
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info)) {
    kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kDirectory
                                                              : PathKind::kRegularFile;
  }
  ::CloseHandle(handle);
  return kind;
}

bool ResolvePath(const std::string& path, std::string* resolved) {
  HANDLE handle = ::CreateFileW(Widen(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  std::wstring full(MAX_PATH, L'\0');
  DWORD length =
      ::GetFinalPathNameByHandleW(handle, full.data(), static_cast<DWORD>(full.size()), 0);
  if (length >= full.size()) {
    full.resize(length + 1);
    length = ::GetFinalPathNameByHandleW(handle, full.data(), static_cast<DWORD>(full.size()), 0);
  }
  ::CloseHandle(handle);
  if (length == 0 || length >= full.size()) return false;
  full.resize(length);
  // "\\?\C:\..." for a drive, "\\?\UNC\server\..." for a share.
  if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    full = L"\\\\" + full.substr(8);
  } else if (full.rfind(L"\\\\?\\", 0) == 0) {
    full = full.substr(4);
  }
  *resolved = win32::Narrow(full);
  return true;
}

bool ReplaceFile(const std::string& source, const std::string& target) {
  const std::wstring from = Widen(source);
  const std::wstring to = Widen(target);
  // A rename cannot go over a file that someone has open, even one who lets
  // it be deleted; ReplaceFile can, and keeps what the old file carries
  // besides its bytes (access list, attributes, creation time).
  if (::GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES &&
      ::ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr)) {
    return true;
  }
  return ::MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void CopyPermissions(const std::string& model, const std::string& path) {
  // A new file already has the access its directory gives; what a Windows
  // file keeps of its own are the hidden and system attributes.
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const DWORD attributes = win32::AttributesOf(model);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & kKept)) return;
  const std::wstring wide = Widen(path);
  const DWORD own = ::GetFileAttributesW(wide.c_str());
  if (own == INVALID_FILE_ATTRIBUTES) return;
  ::SetFileAttributesW(wide.c_str(), (own & ~kKept) | (attributes & kKept));
}

bool CreateHardLink(const std::string& existing, const std::string& link_path) {
  return ::CreateHardLinkW(Widen(link_path).c_str(), Widen(existing).c_str(), nullptr) != 0;
}

}  // namespace platform

}  // namespace kestrane
