#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/ascii.h"
#include "platform/directory.h"

namespace kestrane {

namespace platform {
namespace {

// Reads every entry of a directory except "." and "..". The kinds come with
// the names where the file system reports them, so a listing costs no call
// per entry; only entries of unknown kind are asked about.
bool ReadEntries(const std::string& directory, std::vector<DirectoryEntry>* entries) {
  const std::string path = directory.empty() ? "." : directory;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return false;
  while (struct dirent* item = ::readdir(dir)) {
    DirectoryEntry entry;
    entry.name = item->d_name;
    if (entry.name == "." || entry.name == "..") continue;
    unsigned char kind = item->d_type;
    // If lstat fails too, the entry is still listed, with both flags false.
    if (kind == DT_UNKNOWN) {
      struct stat st;
      const std::string full = path + "/" + entry.name;
      if (::lstat(full.c_str(), &st) == 0) {
        kind = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
      }
    }
    entry.is_directory = kind == DT_DIR;
    entry.is_symlink = kind == DT_LNK;
    entries->push_back(std::move(entry));
  }
  ::closedir(dir);
  return true;
}

// Falls back to the exact spelling when nothing matches or the parent cannot be listed, so a path
// yet to be created keeps the caller's letter case.
std::string ResolveComponent(const std::string& parent, const std::string& component) {
  std::string exact = parent + "/" + component;
  struct stat st;
  if (component.empty() || component == "." || component == ".." ||
      ::lstat(exact.c_str(), &st) == 0) {
    return exact;
  }
  std::vector<DirectoryEntry> entries;
  // An empty parent means the root here, as exact is then "/name"; ReadEntries would take it as
  // the current directory.
  if (!ReadEntries(parent.empty() ? "/" : parent, &entries)) return exact;
  std::vector<DirectoryEntry> matches;
  for (DirectoryEntry& entry : entries) {
    if (AsciiEqualsIgnoreCase(entry.name, component)) matches.push_back(std::move(entry));
  }
  if (matches.empty()) return exact;
  // Several names may differ only in case; the choice follows ListsBefore, not the order readdir
  // gave.
  std::sort(matches.begin(), matches.end(), ListsBefore);
  return parent + "/" + matches.front().name;
}

}  // namespace

bool ListDirectory(const std::string& pattern_path, std::vector<DirectoryEntry>* entries) {
  entries->clear();
  std::size_t slash = pattern_path.find_last_of("/\\");
  const std::string directory = slash == std::string::npos ? std::string(".")
                                : slash == 0               ? std::string("/")
                                                           : pattern_path.substr(0, slash);
  std::string pattern = slash == std::string::npos ? pattern_path : pattern_path.substr(slash + 1);

  std::vector<DirectoryEntry> all;
  if (!ReadEntries(directory, &all)) return false;
  KeepMatchingInListingOrder(pattern, &all, entries);
  return true;
}

bool CreateDirectory(const std::string& path, bool private_to_user) {
  // The umask may clear more bits. An existing path or a missing parent gives false.
  return ::mkdir(path.c_str(), private_to_user ? 0700 : 0777) == 0;
}

bool RemoveDirectory(const std::string& path) {
  struct stat st;
  // Never remove through a link.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return ::rmdir(path.c_str()) == 0;
}

bool IsOwnDirectory(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool IsSymbolicLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool GetFileIdentity(const std::string& path, FileIdentity* identity) {
  struct stat st;
  // stat follows links, so a link and its target share one identity.
  if (::stat(path.c_str(), &st) != 0) return false;
  identity->device = static_cast<std::uint64_t>(st.st_dev);
  identity->inode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

std::string JoinPath(const std::string& parent, const std::string& component) {
  // A relative path of several components is resolved one component at a time.
  std::string result = parent;
  std::size_t start = 0;
  while (true) {
    std::size_t end = component.find_first_of("/\\", start);
    std::string part =
        component.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // With parent "/g" and component "Data\x.txt", where only "/g/data" exists, the first pass
    // gives "/g/data" and the second looks for x.txt in it.
    result = ResolveComponent(result, part);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return result;
}

}  // namespace platform

}  // namespace kestrane
