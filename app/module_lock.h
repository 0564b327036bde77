// One run per module at a time.
#ifndef KESTRANE_APP_MODULE_LOCK_H_
#define KESTRANE_APP_MODULE_LOCK_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/directory_lock.h"

namespace kestrane {

// Locks the directories in which the module can be found in directory form
// (under the home and the installation directory), before anything of the
// module is read, for as long as the object lives. The lock leaves no file
// behind and ends with the process. Then removes the temporary area files
// that runs killed outright left there, telling so on standard error; the
// listings made for that are kept for the module's load.
class ModuleLock {
 public:
  // Throws when another run holds one of the directories. A directory that
  // cannot be locked for another reason (a file system without locks) is
  // reported on standard error and the run goes on without its lock. A dry
  // run (|remove_leftovers| false) leaves the leftover files alone. With
  // |lock_archives| (a run that may write the module's archive), each
  // directory that holds one of the archives the module could be found as
  // is locked too, and the temporary files left beside that archive are
  // removed.
  ModuleLock(const std::string& module_name, const std::string& home_directory,
             const std::string& install_directory, bool remove_leftovers = true,
             bool lock_archives = false);
  // A module kept as a source tree: the tree's directory is locked.
  struct SourceTree {
    std::string directory;
  };
  explicit ModuleLock(const SourceTree& tree) { Lock(tree.directory); }

  // The locked directories as listed under the lock, without the files
  // removed; none in a dry run. For the load, so that it need not list them
  // again.
  std::vector<platform::DirectoryListing> TakeListings() { return std::move(listings_); }

 private:
  void Lock(const std::string& directory);
  void LockArchives(const std::string& module_name, const std::string& home_directory,
                    const std::string& install_directory, bool remove_leftovers);

  struct Held {
    std::string directory;
    std::unique_ptr<platform::DirectoryLock> lock;
  };
  std::vector<Held> held_;
  std::vector<platform::DirectoryListing> listings_;
};

}  // namespace kestrane

#endif  // KESTRANE_APP_MODULE_LOCK_H_
