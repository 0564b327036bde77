#include <aclapi.h>
#include <sddl.h>

#include <memory>

#include "platform/directory.h"
#include "platform/windows-win32.h"

namespace kestrane {

namespace platform {
namespace {

using win32::Widen;

bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// Every entry of |directory| except "." and "..", with the kinds the listing
// itself reports: no call per entry.
bool ReadEntries(const std::string& directory, std::vector<DirectoryEntry>* entries) {
  const std::string base = directory.empty() ? std::string(".") : directory;
  const bool ends_in_separator = base.back() == '/' || base.back() == '\\';
  const std::wstring pattern = Widen(base) + (ends_in_separator ? L"*" : L"\\*");
  WIN32_FIND_DATAW data;
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty directory still lists "." and ".."; only a drive root may
    // list nothing at all.
    return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  do {
    const std::wstring_view wide_name(data.cFileName);
    if (wide_name == L"." || wide_name == L"..") continue;
    DirectoryEntry entry;
    entry.name = win32::Narrow(wide_name);
    const DWORD attributes = data.dwFileAttributes;
    // A reparse point (symbolic link, junction) is the link itself, neither
    // a directory nor followed, as on POSIX.
    entry.is_symlink = IsLink(attributes);
    entry.is_directory = !entry.is_symlink && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entries->push_back(std::move(entry));
  } while (::FindNextFileW(search, &data));
  const bool complete = ::GetLastError() == ERROR_NO_MORE_FILES;
  ::FindClose(search);
  return complete;
}

// The user's own SIDs: the token's user, and the owner it gives new objects
// (the Administrators group for an elevated process).
class OwnSids {
 public:
  OwnSids() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    user_ = Query(token, TokenUser);
    owner_ = Query(token, TokenOwner);
    ::CloseHandle(token);
  }

  bool Contains(PSID sid) const {
    if (sid == nullptr || !::IsValidSid(sid)) return false;
    const auto* user = reinterpret_cast<const TOKEN_USER*>(user_.get());
    const auto* owner = reinterpret_cast<const TOKEN_OWNER*>(owner_.get());
    return (user != nullptr && ::EqualSid(user->User.Sid, sid)) ||
           (owner != nullptr && ::EqualSid(owner->Owner, sid));
  }

 private:
  static std::unique_ptr<char[]> Query(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
    DWORD size = 0;
    ::GetTokenInformation(token, kind, nullptr, 0, &size);
    if (size == 0) return nullptr;
    auto buffer = std::make_unique<char[]>(size);
    if (!::GetTokenInformation(token, kind, buffer.get(), size, &size)) return nullptr;
    return buffer;
  }

  std::unique_ptr<char[]> user_;
  std::unique_ptr<char[]> owner_;
};

bool OwnedByUser(const std::wstring& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  static const OwnSids own;
  const bool mine = own.Contains(owner);
  ::LocalFree(descriptor);
  return mine;
}

}  // namespace

bool ListDirectory(const std::string& pattern_path, std::vector<DirectoryEntry>* entries) {
  entries->clear();
  const std::size_t slash = pattern_path.find_last_of("/\\");
  std::string directory = slash == std::string::npos ? "." : pattern_path.substr(0, slash);
  const std::string pattern =
      slash == std::string::npos ? pattern_path : pattern_path.substr(slash + 1);
  // "/x" and "C:/x" list the root of a drive.
  if (directory.empty() || (directory.size() == 2 && directory[1] == ':')) directory += "\\";

  // The system's own matching also tries the short 8.3 names ("*.zip" would
  // find "archive.zipped"), so every name is listed and matched here.
  std::vector<DirectoryEntry> all;
  if (!ReadEntries(directory, &all)) return false;
  KeepMatchingInListingOrder(pattern, &all, entries);
  return true;
}

bool CreateDirectory(const std::string& path, bool private_to_user) {
  const std::wstring wide = Widen(path);
  if (!private_to_user) return ::CreateDirectoryW(wide.c_str(), nullptr) != 0;
  // Full access for the owner, nothing inherited from the parent.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:P(A;OICI;FA;;;OW)", SDDL_REVISION_1, &descriptor, nullptr)) {
    return ::CreateDirectoryW(wide.c_str(), nullptr) != 0;
  }
  SECURITY_ATTRIBUTES security = {sizeof(security), descriptor, FALSE};
  const bool created = ::CreateDirectoryW(wide.c_str(), &security) != 0;
  ::LocalFree(descriptor);
  return created;
}

bool RemoveDirectory(const std::string& path) {
  const std::wstring wide = Widen(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  // Never remove through a link.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      IsLink(attributes)) {
    return false;
  }
  return ::RemoveDirectoryW(wide.c_str()) != 0;
}

bool IsOwnDirectory(const std::string& path) {
  const std::wstring wide = Widen(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      IsLink(attributes)) {
    return false;
  }
  return OwnedByUser(wide);
}

bool IsSymbolicLink(const std::string& path) {
  const DWORD attributes = win32::AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && IsLink(attributes);
}

bool GetFileIdentity(const std::string& path, FileIdentity* identity) {
  HANDLE handle =
      ::CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  if (!known) return false;
  identity->device = info.dwVolumeSerialNumber;
  identity->inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

std::string JoinPath(const std::string& parent, const std::string& component) {
  // The file system itself finds names in any letter case.
  return parent + "/" + component;
}

}  // namespace platform

}  // namespace kestrane
