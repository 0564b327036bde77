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
                       const std::string& install_directory, bool remove_leftovers) {
  // A name that is no resource name fails the load; there is nothing to lock.
  if (!IsResourceName(module_name)) return;
  for (const std::string* base : {&home_directory, &install_directory}) {
    const std::string directory =
        platform::JoinPath(platform::JoinPath(*base, "Modules"), module_name);
    if (platform::IsDirectory(directory)) Lock(directory);
  }
  // Under the lock no other run is writing here: what has the temporary
  // names is left from a run that was killed.
  if (!remove_leftovers) return;
  for (const Held& held : held_) {
    platform::DirectoryListing listing{held.directory, {}};
    if (!platform::ListDirectory(held.directory + "/*.*", &listing.entries)) continue;
    for (const std::string& path :
         platform::RemoveLeftoverReplacements(held.directory, &listing.entries))
      WriteNotice("Removed temporary file '" + path + "' left by an interrupted run.");
    listings_.push_back(std::move(listing));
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
