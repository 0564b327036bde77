// Directories: creation, removal and listing with Windows wildcard patterns.
#ifndef KESTRANE_PLATFORM_DIRECTORY_H_
#define KESTRANE_PLATFORM_DIRECTORY_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kestrane {

namespace platform {

struct DirectoryEntry {
  std::string name;
  // The entry's own kind: a symbolic link is neither a directory nor followed.
  bool is_directory = false;
  bool is_symlink = false;
};

// The entries of |directory| as ListDirectory gives them for "*.*": a
// listing made once and handed on to whoever needs it next.
struct DirectoryListing {
  std::string directory;
  std::vector<DirectoryEntry> entries;
};

// Lists the directory part of |pattern_path| ("dir/*.*", "dir/*.zip",
// "dir/Morvath_*."), keeping the names that match its last component the way
// Windows matches them (case-insensitive; a pattern ending in "." matches
// names without an extension). "." and ".." are never listed. Entries come
// ordered by name with ASCII letters folded to upper case, ties by bytes.
// Returns false when the directory cannot be read.
bool ListDirectory(const std::string& pattern_path, std::vector<DirectoryEntry>* entries);

// Windows wildcard match of one name, as ListDirectory applies it.
bool MatchesWildcard(const std::string& pattern, const std::string& name);
// The order of a listing: an NTFS directory lists its names with ASCII
// letters folded to upper case; ties go by bytes.
bool ListsBefore(const DirectoryEntry& a, const DirectoryEntry& b);
// Puts |entries| in the order of ListsBefore.
void SortInListingOrder(std::vector<DirectoryEntry>* entries);
// The entries of |all| that |pattern| matches, moved into |entries| in the
// listing's order: the part of ListDirectory both systems share.
void KeepMatchingInListingOrder(const std::string& pattern, std::vector<DirectoryEntry>* all,
                                std::vector<DirectoryEntry>* entries);

// Creates one directory; |private_to_user| makes it accessible to its owner only.
bool CreateDirectory(const std::string& path, bool private_to_user = false);
// Removes an empty directory.
bool RemoveDirectory(const std::string& path);

// True when the path itself (not a link's target) is a directory owned by
// the user running the tool.
bool IsOwnDirectory(const std::string& path);
// True when the path itself is a symbolic link.
bool IsSymbolicLink(const std::string& path);

// Identity of the file or directory a path leads to (links followed), so a
// scan can tell when it meets a directory it is already inside.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
bool GetFileIdentity(const std::string& path, FileIdentity* identity);

// |parent| + "/" + |component|. When no entry of that exact name exists but
// one whose name differs only in ASCII letter case does, that entry's name is
// used instead, as Windows would find it. Used for the names the tool itself
// adds to a path (Modules, HAK, override, module and hak names, ...).
std::string JoinPath(const std::string& parent, const std::string& component);

}  // namespace platform

}  // namespace kestrane

#endif  // KESTRANE_PLATFORM_DIRECTORY_H_
