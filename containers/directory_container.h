// A directory tree of loose files as a resource container.
#ifndef KESTRANE_CONTAINERS_DIRECTORY_CONTAINER_H_
#define KESTRANE_CONTAINERS_DIRECTORY_CONTAINER_H_

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "containers/resource_container.h"
#include "platform/directory.h"
#include "platform/file.h"

namespace kestrane {

struct DirectoryEntry {
  std::string path;  // directory path ending in "//" plus the listed name
  ResRef name;
  ResType type;
  bool json = false;  // a GFF resource as JSON text, <resref>.<ext>.json
};

// How the files of a directory name resources: <resref>.<ext>, or, in a
// module kept as a source tree, also <resref>.<ext>.json for a GFF
// resource in JSON form, which is used in place of a plain file of the
// same resource.
enum class DirectoryNames { kResources, kSourceTree };

class DirectoryContainer : public ResourceContainer {
 public:
  // Never fails for a missing or unreadable directory: it is then empty.
  explicit DirectoryContainer(const std::string& path);
  // With |listing|, the directory's own listing made a moment ago, in place
  // of listing it again (its subdirectories are listed as usual).
  DirectoryContainer(const std::string& path, std::vector<platform::DirectoryEntry> listing);
  DirectoryContainer(const std::string& path, DirectoryNames names);
  ~DirectoryContainer() override;
  DirectoryContainer(const DirectoryContainer&) = delete;
  DirectoryContainer& operator=(const DirectoryContainer&) = delete;

  // Throws RuntimeError("Illegal FileIndex") past the entries.
  const DirectoryEntry& GetDirectoryEntry(FileIndex index) const;
  const std::string& GetRootPath() const { return RootPath; }
  // A source tree's plain files left aside for a JSON file of the same
  // resource, and the pairs of JSON files that name one resource.
  const std::vector<std::string>& LeftAside() const { return left_aside_; }
  const std::vector<std::pair<std::string, std::string>>& Conflicts() const { return conflicts_; }
  // The file of entry |index| opened for reading (a regular file only), with
  // its size; kInvalidFile when there is none or it does not open.
  platform::OsFile OpenEntryForRead(FileIndex index, std::uint64_t* size) const;

  FileHandle OpenEncapsulatedFile(const ResRef& name, ResType type) override;
  FileHandle OpenEncapsulatedFileByIndex(FileIndex index) override;
  bool CloseEncapsulatedFile(FileHandle handle) override;
  bool ReadEncapsulatedFile(FileHandle handle, std::uint32_t offset, std::uint32_t bytes_to_read,
                            std::uint32_t* bytes_read, void* buffer) override;
  std::uint32_t GetEncapsulatedFileSize(FileHandle handle) override;
  ResType GetEncapsulatedFileType(FileHandle handle) override;
  bool GetEncapsulatedFileEntry(FileIndex index, ResRef* name, ResType* type) override;
  std::uint64_t GetEncapsulatedFileCount() override;
  bool ReadsSideBySide() const override { return true; }

 private:
  struct ScanState {
    // Directories on the current scan path, by identity, so that a link
    // back to one of them is not entered again.
    std::vector<platform::FileIdentity> path;
    // Links to directories already followed, by the identity of the
    // directory holding them and their name: a link is followed once
    // however often its directory is reached, so links that each lead to
    // two more cannot make the scan grow exponentially.
    std::set<std::tuple<std::uint64_t, std::uint64_t, std::string>> followed_links;
  };

  void ScanRoot(const std::vector<platform::DirectoryEntry>* listing);
  void Scan(const std::string& directory, int depth, const platform::FileIdentity* here,
            ScanState* state);
  void ScanListed(const std::string& directory, int depth, const platform::FileIdentity* here,
                  const std::vector<platform::DirectoryEntry>& listing, ScanState* state);
  void ScanSubdirectory(const std::string& directory, int depth, ScanState* state);
  void AddFile(const std::string& directory, const std::string& file_name);
  const DirectoryEntry* FindEntry(FileIndex index) const;
  void ResolveSourceTree();

  std::vector<DirectoryEntry> entries_;
  DirectoryNames names_ = DirectoryNames::kResources;
  std::vector<std::string> left_aside_;
  std::vector<std::pair<std::string, std::string>> conflicts_;
  std::string RootPath;     // the format's own name for it, kept
  std::string given_path_;  // RootPath without its "//"
  // The root held open, so that opening an entry looks up only the part of
  // its path below the root.
  platform::OsFile root_ = platform::kInvalidFile;
};

}  // namespace kestrane

#endif  // KESTRANE_CONTAINERS_DIRECTORY_CONTAINER_H_
