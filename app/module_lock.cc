#include "app/module_lock.h"

#include <exception>
#include <stdexcept>

#include "app/standard_error.h"
#include "common/res_ref.h"
#include "platform/directory.h"
#include "platform/replacement_file.h"

namespace kestrane {

namespace {

bool IsResourceName(const std::string& name) {
  try {
    ValidateResourceName(name);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

ModuleLock::ModuleLock(const std::string& module_name, const std::string& home_directory,
                       const std::string& install_directory, bool remove_leftovers,
                       bool lock_archives) {
  // A name that is no resource name fails the load; there is nothing to lock.
  if (!IsResourceName(module_name)) return;
  for (const std::string* base : {&home_directory, &install_directory}) {
    const std::string directory =
        platform::JoinPath(platform::JoinPath(*base, "Modules"), module_name);
    if (platform::IsDirectory(directory)) Lock(directory);
  }
  // The module's directories only: the archives' folders hold other files.
  const std::size_t module_directories = held_.size();
  if (lock_archives) {
    LockArchives(module_name, home_directory, install_directory, remove_leftovers);
  }
  // Under the lock no other run is writing here: what has the temporary
  // names is left from a run that was killed.
  if (!remove_leftovers) return;
  for (std::size_t i = 0; i < module_directories; ++i) {
    const Held& held = held_[i];
    platform::DirectoryListing listing{held.directory, {}};
    if (!platform::ListDirectory(held.directory + "/*.*", &listing.entries)) continue;
    for (const std::string& path :
         platform::RemoveLeftoverReplacements(held.directory, &listing.entries))
      WriteNotice("Removed temporary file '" + path + "' left by an interrupted run.");
    listings_.push_back(std::move(listing));
  }
}

// The archive is replaced by a rename, so the lock is on the directory that
// holds it (the archive's own inode changes with every rewrite). Only the
// temporary files named after this module's archive are removed: the
// directory holds other modules' archives too.
void ModuleLock::LockArchives(const std::string& module_name, const std::string& home_directory,
                              const std::string& install_directory, bool remove_leftovers) {
  const struct {
    const std::string* base;
    const char* folder;
    const char* extension;
  } places[] = {{&home_directory, "Modules", ".mod"},
                {&install_directory, "Modules", ".mod"},
                {&home_directory, "pwc", ".pwc"},
                {&install_directory, "pwc", ".pwc"},
                {&install_directory, "nwm", ".nwm"}};
  for (const auto& place : places) {
    const std::string directory = platform::JoinPath(*place.base, place.folder);
    const std::string archive = platform::JoinPath(directory, module_name + place.extension);
    if (!platform::PathExists(archive) || platform::IsDirectory(archive)) continue;
    Lock(directory);
    if (!remove_leftovers) continue;
    std::vector<platform::DirectoryEntry> entries;
    const std::string name =
        archive.substr(archive.size() - module_name.size() - std::string(place.extension).size());
    if (!platform::ListDirectory(directory + "/" + name + ".kestrane-*.tmp", &entries)) continue;
    for (const std::string& path : platform::RemoveLeftoverReplacements(directory, &entries))
      WriteNotice("Removed temporary file '" + path + "' left by an interrupted run.");
  }
}

void ModuleLock::Lock(const std::string& directory) {
  // Home and installation may be one directory; it is locked once.
  platform::FileIdentity identity;
  if (platform::GetFileIdentity(directory, &identity)) {
    for (const Held& held : held_) {
      platform::FileIdentity other;
      if (platform::GetFileIdentity(held.directory, &other) && other == identity) return;
    }
  }
  auto lock = std::make_unique<platform::DirectoryLock>();
  switch (lock->TryLock(directory)) {
    case platform::DirectoryLock::Result::kLocked:
      held_.push_back({directory, std::move(lock)});
      return;
    case platform::DirectoryLock::Result::kHeldElsewhere:
      throw std::runtime_error("Another run is working on the module in '" + directory +
                               "'; it holds the module's lock.");
    case platform::DirectoryLock::Result::kFailed:
      WriteNotice("Cannot lock module directory '" + directory + "' (" + lock->error() +
                  "); going on without the lock.");
      return;
  }
}

}  // namespace kestrane
