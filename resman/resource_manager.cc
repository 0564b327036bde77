// The manager's life: construction with its instance directory, the load
// that mounts a module's sources and indexes them, Unload with its leak
// warnings, and teardown.
#include "resman/resource_manager.h"

#include <exception>
#include <string>
#include <vector>

#include "common/exception.h"
#include "common/text_output.h"
#include "platform/file.h"
#include "platform/process.h"
#include "resman/granny_bridge.h"
#include "resman/module_mounter.h"

namespace kestrane {

namespace {

// Empty when the library cannot be loaded; the next load tries again.
std::shared_ptr<GrannyBridge> LoadGrannyBridge(const std::string& install_directory,
                                               TextOutput* log) {
  try {
    return std::shared_ptr<GrannyBridge>(
        new GrannyBridge(FindGrannyLibraryPath(install_directory)));
  } catch (const std::exception& error) {
    if (log != nullptr)
      log->WriteText(
          "WARNING: Exception '%s' loading granny2.  Model skeletons will be unavailable.\n",
          ErrorText(error).c_str());
  }
  return std::shared_ptr<GrannyBridge>();
}

}  // namespace

ResourceManager::ResourceManager(TextOutput* log)
    : log_(log), talk_tables_(log), instance_directory_(log) {}

// The instance directory goes with its member, after the unload.
ResourceManager::~ResourceManager() { Unload(); }

void ResourceManager::LoadModule(const std::string& module_name, const std::string& custom_tlk,
                                 const std::string& home_directory,
                                 const std::string& install_directory,
                                 const std::vector<ResRef>& hak_list, ModuleLoadParams* params) {
  std::vector<std::unique_ptr<DirectoryContainer>> listed;
  if (params != nullptr && params->reuse_directory_listings)
    listed = search_tiers_.TakeDirectories();
  Unload();
  module_name_ = module_name;
  home_directory_ = home_directory;
  install_directory_ = install_directory;
  // Name splitting during the scans treats every byte as a character.
  platform::ScopedSingleByteCodePage code_page;

  std::uint32_t flags = params != nullptr ? params->flags : 0;
  if (flags & kLoadFlagSkipOverride) flags |= kLoadFlagSkipModule | kLoadFlagSkipHaksAndData;
  load_flags_ = flags;

  ModuleMounter(&search_tiers_, log_, this, home_directory_, install_directory_, flags,
                std::move(listed))
      .MountAll(module_name, hak_list, params);
  resource_index_.Build(search_tiers_);
  for (std::uint32_t tier = 0; tier < SearchTiers::kCount; ++tier) {
    for (const SearchTiers::Mounted& mounted : search_tiers_.Tier(tier))
      if (!mounted.container->ReadsSideBySide()) reading_locks_.try_emplace(mounted.container);
  }
  talk_tables_.Load(custom_tlk, home_directory_, install_directory_);
  if (!granny_bridge_ && !(flags & kLoadFlagSkipGranny))
    granny_bridge_ = LoadGrannyBridge(install_directory_, log_);
}

// Handles are closed before the containers they belong to go.
void ResourceManager::Unload() {
  talk_tables_.Clear();
  handle_table_.CloseLeaked(log_);

  for (const auto& [key, entry] : demand_table_.TakeAll()) {
    if (log_ != nullptr)
      log_->WriteText("WARNING: Unloading leaked resource '%s' (%lu refs)...\n", entry.path.c_str(),
                      static_cast<unsigned long>(entry.references));
    if (entry.extracted) platform::DeleteFile(entry.path);
  }

  resource_index_.Clear();
  reading_locks_.clear();
  search_tiers_.Clear();
}

bool ResourceManager::ResolveStrRef(std::uint32_t str_ref, std::string* text) {
  std::lock_guard<std::mutex> lock(talk_table_lock_);
  return talk_tables_.ResolveStrRef(str_ref, text);
}

}  // namespace kestrane
