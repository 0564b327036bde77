// Every source of a module's resources, mounted into its search tier; within
// a container the entry with the highest index wins.
#include "resman/module_mounter.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/exception.h"
#include "common/run_interrupted.h"
#include "common/text_output.h"
#include "containers/directory_container.h"
#include "containers/erf_container.h"
#include "containers/key_container.h"
#include "containers/zip_container.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "resman/home_first_path.h"
#include "resman/search_tiers.h"

namespace kestrane {

// Finds a module's files on disk and mounts them as containers into the search tiers, stage by
// stage. MountAll drives the stages: RunModuleStage wraps MountModule, which walks candidate paths
// until one is mounted, and the hak, directory and game data stages follow. These end in
// MountArchive, MountDirectory or a direct Mount on |tiers_|, where the order of mounting decides
// which source wins. The stages share |flags_|, which selects the stages, the archive format and
// the module.ifo test, and |listed_|, which keeps directory listings between test and mount.
// |listings_| must be set before a directory is listed, so MountAll does that first.
ModuleMounter::ModuleMounter(SearchTiers* tiers, TextOutput* log, StrRefResolver* resolver,
                             const std::string& home_directory,
                             const std::string& install_directory, std::uint32_t flags,
                             std::vector<std::unique_ptr<DirectoryContainer>> listed)
    : tiers_(tiers),
      log_(log),
      resolver_(resolver),
      home_directory_(home_directory),
      install_directory_(install_directory),
      flags_(flags),
      listed_(std::move(listed)) {}

// Defined here because the header only forward-declares DirectoryContainer, and destroying
// |listed_| needs the complete type. Listings made but not mounted go with the mounter.
ModuleMounter::~ModuleMounter() = default;

void ModuleMounter::MountAll(const std::string& module_name, const std::vector<ResRef>& hak_list,
                             ModuleLoadParams* params) {
  if (params != nullptr) listings_ = params->directory_listings;
  if (params != nullptr) left_aside_ = params->left_aside;
  if (params != nullptr) {
    for (std::uint32_t i = 0; i < params->front_container_count; ++i)
      tiers_->MountBorrowed(kFrontTier, params->front_containers[i]);
  }
  if (!(flags_ & kLoadFlagSkipModule)) {
    RunModuleStage(module_name, params != nullptr ? params->form : kModuleFormAny,
                   params != nullptr ? params->module_path : nullptr);
    if (params != nullptr && params->campaign_guid_sought != nullptr)
      MountCampaign(params->campaign_guid_sought, params->campaign_guid_in_effect);
  }
  if (!(flags_ & (kLoadFlagSkipModule | kLoadFlagSkipHaksAndData))) MountHaks(hak_list);
  if (!(flags_ & kLoadFlagSkipOverride))
    MountDirectories(params != nullptr ? params->extra_directory : nullptr);
  if (!(flags_ & kLoadFlagSkipHaksAndData))
    MountGameData(params != nullptr ? params->key_list : nullptr);
  if (params != nullptr) {
    for (std::uint32_t i = 0; i < params->back_container_count; ++i)
      tiers_->MountBorrowed(kBackTier, params->back_containers[i]);
  }
}

// One run of the module stage, with its own failure handling: the warning,
// then fatal only when module.ifo is required. The retry with form 0 is a
// nested run, so a search that fails in both writes the warning twice.
void ModuleMounter::RunModuleStage(const std::string& name, ModuleForm form,
                                   const char* module_path) {
  try {
    MountModule(name, form, module_path);
  } catch (const std::exception& error) {
    if (log_ != nullptr)
      log_->WriteText(
          "WARNING: Exception '%s' loading module resources.  The area map may not function.\n",
          ErrorText(error).c_str());
    if (flags_ & kLoadFlagRequireModuleIfo) throw;
  }
}

void ModuleMounter::MountModule(const std::string& name, ModuleForm form, const char* module_path) {
  ValidateResourceName(name);

  if (module_path != nullptr) {
    const std::string path = module_path;
    const bool as_directory = platform::IsDirectory(path);
    if ((flags_ & kLoadFlagSourceTree) && as_directory) {
      MountSourceTree(path);
      return;
    }
    if (!PassesModuleIfoTest(path, as_directory))
      throw RuntimeError(path, "No module.ifo in " + path);
    if (as_directory)
      MountDirectory(path);
    else
      MountArchive(path);
    return;
  }

  if (SearchModuleInBase(home_directory_, name, form)) return;
  if (SearchModuleInBase(install_directory_, name, form)) return;

  if (form != kModuleFormAny) {
    RunModuleStage(name, kModuleFormAny, nullptr);
    return;
  }
  const std::string nwm =
      platform::JoinPath(platform::JoinPath(install_directory_, "nwm"), name + ".nwm");
  if (!platform::PathExists(nwm) || !TryMountModuleCandidate(nwm, false))
    throw RuntimeError("Couldn't locate module file.");
}

// A tree of one file per resource, listed once for both loads of a run.
void ModuleMounter::MountSourceTree(const std::string& path) {
  std::unique_ptr<DirectoryContainer> tree;
  for (auto it = listed_.begin(); it != listed_.end(); ++it) {
    if ((*it)->GetRootPath() != path + "//") continue;
    tree = std::move(*it);
    listed_.erase(it);
    break;
  }
  if (tree == nullptr)
    tree = std::make_unique<DirectoryContainer>(path, DirectoryNames::kSourceTree);
  if (!tree->Conflicts().empty()) {
    const auto& [first, second] = tree->Conflicts().front();
    throw RuntimeError(first, "Two files for one resource in the source tree: '" + first +
                                  "' and '" + second + "'");
  }
  const FileHandle handle = tree->OpenEncapsulatedFile(MakeResRef("module"), kResTypeIfo);
  if (handle == 0) throw RuntimeError(path, "No module.ifo in " + path);
  tree->CloseEncapsulatedFile(handle);
  if (left_aside_ != nullptr) *left_aside_ = tree->LeftAside();
  MountDirectory(std::move(tree));
}

// The candidates of one base directory, in search order.
bool ModuleMounter::SearchModuleInBase(const std::string& base, const std::string& name,
                                       ModuleForm form) {
  const std::string modules = platform::JoinPath(base, "Modules");
  // Each form test excludes only the opposite form, so kModuleFormAny passes both and takes
  // archives before the directory.
  if (form != kModuleFormDirectoryFirst) {
    const std::string archive = platform::JoinPath(modules, name + ".mod");
    if (platform::PathExists(archive) && TryMountModuleCandidate(archive, false)) return true;
    // Both directories are passed whatever |base| is, so the home turn and the installation turn
    // ask for the same .pwc.
    const std::string pwc =
        HomeFirstPath(home_directory_, install_directory_, "pwc/" + name + ".pwc");
    if (platform::PathExists(pwc) && TryMountModuleCandidate(pwc, false)) return true;
  }
  if (form != kModuleFormArchiveFirst) {
    const std::string directory = platform::JoinPath(modules, name);
    if (platform::PathExists(directory) && TryMountModuleCandidate(directory, true)) return true;
  }
  return false;
}

// False sends the search on to the next candidate; an exception from the test or the mount ends
// it.
bool ModuleMounter::TryMountModuleCandidate(const std::string& path, bool as_directory) {
  if (!PassesModuleIfoTest(path, as_directory)) return false;
  if (as_directory)
    MountDirectory(path);
  else
    MountArchive(path);
  return true;
}

// With module.ifo required, a candidate counts only if it holds "module" of
// type ifo. A damaged archive throws here and ends the search.
bool ModuleMounter::PassesModuleIfoTest(const std::string& path, bool as_directory) {
  if (!(flags_ & kLoadFlagRequireModuleIfo)) return true;
  const ResRef module = MakeResRef("module");
  auto probe = [&module](ResourceContainer& container) {
    const FileHandle handle = container.OpenEncapsulatedFile(module, kResTypeIfo);
    if (handle != 0) container.CloseEncapsulatedFile(handle);
    return handle != 0;
  };
  // The listing made for the test is the one mounted.
  if (as_directory) return probe(*Listing(path));
  ErfContainer archive(path,
                       (flags_ & kLoadFlagNwn1) ? ErfNameWidth::kShort16 : ErfNameWidth::kLong32);
  return probe(archive);
}

// Walked from the last hak to the first: the last-mounted container of a
// tier wins, so the module's first hak is searched first.
void ModuleMounter::MountHaks(const std::vector<ResRef>& hak_list) {
  for (auto hak = hak_list.rbegin(); hak != hak_list.rend(); ++hak) {
    StopIfInterrupted();
    try {
      const std::string name = ResRefToString(*hak);
      ValidateResourceName(name);
      std::string path =
          platform::JoinPath(platform::JoinPath(home_directory_, "HAK"), name + ".hak");
      if (!platform::PathExists(path))
        path = platform::JoinPath(platform::JoinPath(install_directory_, "HAK"), name + ".hak");
      MountArchive(path);
    } catch (const std::exception& error) {
      if (log_ != nullptr)
        log_->WriteText(
            "WARNING: Failed to load HAK file '%.32s' (exception '%s').  Certain module "
            "resources may be unavailable.\n",
            hak->ref_str, ErrorText(error).c_str());
    }
  }
}

// Mount order gives the directory tier its search order: installation
// override, home override, installation pwc, home pwc, the extra directory,
// then what the module and campaign stages mounted.
void ModuleMounter::MountDirectories(const char* extra_directory) {
  // The appended slash is part of the lookup key: a caller's listing of this directory is used
  // only if its |directory| ends in that slash too.
  if (extra_directory != nullptr) MountDirectory(std::string(extra_directory) + "/");
  MountDirectory(platform::JoinPath(home_directory_, "pwc"));
  MountDirectory(platform::JoinPath(install_directory_, "pwc"));
  MountDirectory(platform::JoinPath(home_directory_, "override"));
  MountDirectory(platform::JoinPath(install_directory_, "override"));
}

void ModuleMounter::MountGameData(const std::vector<std::string>* key_list) {
  MountDataZips(home_directory_);
  MountDataZips(install_directory_);
  if (key_list == nullptr) return;
  for (auto name = key_list->rbegin(); name != key_list->rend(); ++name) {
    StopIfInterrupted();
    const std::string path = platform::JoinPath(install_directory_, *name + ".key");
    try {
      tiers_->Mount(kKeyTier, std::make_unique<KeyContainer>(path, install_directory_), path);
    } catch (const std::exception& error) {
      if (log_ != nullptr)
        log_->WriteText("WARNING: Failed to open .key archive '%s': exception '%s'.\n",
                        path.c_str(), ErrorText(error).c_str());
    }
  }
}

void ModuleMounter::MountDataZips(const std::string& base) {
  const std::string data = platform::JoinPath(base, "Data");
  std::vector<platform::DirectoryEntry> entries;
  if (!platform::ListDirectory(data + "/*.zip", &entries)) return;
  for (const platform::DirectoryEntry& entry : entries) {
    const std::string path = data + "/" + entry.name;
    if (entry.is_directory || (entry.is_symlink && platform::IsDirectory(path))) continue;
    // Indexing a large archive takes a moment: a request to end is heard
    // between archives.
    StopIfInterrupted();
    try {
      tiers_->Mount(kZipTier, std::make_unique<ZipContainer>(path), path);
    } catch (const std::exception& error) {
      if (log_ != nullptr)
        log_->WriteText("WARNING: Failed to open .zip archive '%s': exception '%s'.\n",
                        entry.name.c_str(), ErrorText(error).c_str());
    }
  }
}

void ModuleMounter::MountArchive(const std::string& path) {
  if (flags_ & kLoadFlagNwn1)
    tiers_->Mount(kErfShortTier, std::make_unique<ErfContainer>(path, ErfNameWidth::kShort16),
                  path);
  else
    tiers_->Mount(kErfLongTier, std::make_unique<ErfContainer>(path, ErfNameWidth::kLong32), path);
}

// Listing makes sure |listed_| holds the directory; ownership then moves from there to the tier.
// The return must follow at once, because erase has invalidated |it|.
void ModuleMounter::MountDirectory(const std::string& path) {
  Listing(path);
  for (auto it = listed_.begin(); it != listed_.end(); ++it) {
    if ((*it)->GetRootPath() != path + "//") continue;
    std::unique_ptr<DirectoryContainer> directory = std::move(*it);
    listed_.erase(it);
    MountDirectory(std::move(directory));
    return;
  }
}

// Looks in |listed_| first, then in the caller's listings, and only then reads the disk. The
// pointer survives growth of |listed_|, which holds the containers by unique_ptr, but the mounter
// gives up ownership once the directory is mounted.
DirectoryContainer* ModuleMounter::Listing(const std::string& path) {
  for (const std::unique_ptr<DirectoryContainer>& directory : listed_) {
    if (directory->GetRootPath() == path + "//") return directory.get();
  }
  if (listings_ != nullptr) {
    for (auto it = listings_->begin(); it != listings_->end(); ++it) {
      if (it->directory != path) continue;
      // The entries are moved out before erase destroys their holder. A caller's listing is thus
      // used up by its first use.
      std::vector<platform::DirectoryEntry> entries = std::move(it->entries);
      listings_->erase(it);
      listed_.push_back(std::make_unique<DirectoryContainer>(path, std::move(entries)));
      return listed_.back().get();
    }
  }
  listed_.push_back(std::make_unique<DirectoryContainer>(path));
  return listed_.back().get();
}

void ModuleMounter::MountDirectory(std::unique_ptr<DirectoryContainer> directory) {
  // Taken before |directory| is moved away. Trailing slashes are dropped, so "/m/x//" is reported
  // as "/m/x", while a lone "/" stays.
  std::string source = directory->GetRootPath();
  while (source.size() > 1 && source.back() == '/') source.pop_back();
  tiers_->Mount(kDirectoryTier, std::move(directory), std::move(source));
}

}  // namespace kestrane
