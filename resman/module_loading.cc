// LoadModule: what the manager can see. Every source of a module's resources
// is mounted into one of seven search tiers; a lower tier wins over a higher
// one, within a tier the container mounted last wins, within a container the
// entry with the highest index wins. The index is then built over them all.
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/text_output.h"
#include "containers/directory_container.h"
#include "containers/erf_container.h"
#include "containers/key_container.h"
#include "containers/zip_container.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/process.h"
#include "resman/granny_bridge.h"
#include "resman/home_first_path.h"
#include "resman/resource_manager.h"

namespace {

// Values are positions in m_SearchTiers and set the search order, so renumbering one changes which
// container wins. Number 3 is left to the directories, which go in through kDirectoryTier.
enum Tier : std::uint32_t {
  kFrontTier = 0,
  kErfLongTier = 1,
  kErfShortTier = 2,
  kZipTier = 4,
  kKeyTier = 5,
  kBackTier = 6,
};

}  // namespace

// Stages only mount containers, and nothing can be found by key until BuildResourceIndex has run
// over them, so a new stage belongs before that call. The flags have to be in m_LoadFlags before
// the first stage, because mounting and the module.ifo test read them there.
void ResourceManager::LoadModule(const std::string& module_name, const std::string& custom_tlk,
                                 const std::string& home_directory,
                                 const std::string& install_directory,
                                 const std::vector<ResRef>& hak_list, ModuleLoadParams* params) {
  Unload();
  m_ModuleName = module_name;
  m_HomeDirectory = home_directory;
  m_InstallDirectory = install_directory;
  // Name splitting during the scans treats every byte as a character.
  platform::ScopedSingleByteCodePage code_page;

  std::uint32_t flags = params != nullptr ? params->flags : 0;
  // Skipping the overrides implies skipping the rest: 0x20 alone becomes 0x34.
  if (flags & LoadFlagSkipOverride) flags |= LoadFlagSkipModule | LoadFlagSkipHaksAndData;
  m_LoadFlags = flags;

  if (params != nullptr) {
    // Only raw pointers are kept, so the caller's containers must live as long as the index refers
    // to them. The last one in the array is searched first.
    for (std::uint32_t i = 0; i < params->front_container_count; ++i)
      m_SearchTiers[kFrontTier].push_back(params->front_containers[i]);
  }
  if (!(flags & LoadFlagSkipModule)) {
    RunModuleStage(module_name, params != nullptr ? params->form : kModuleFormAny,
                   params != nullptr ? params->module_path : nullptr);
    if (params != nullptr && params->campaign_guid_sought != nullptr)
      LoadCampaign(params->campaign_guid_sought, params->campaign_guid_in_effect);
  }
  // Haks go into the same tier as a module archive but are mounted after it, so a hak's entry
  // hides the module's entry of the same key. A module directory sits in a later tier and loses to
  // haks as well.
  if (!(flags & (LoadFlagSkipModule | LoadFlagSkipHaksAndData))) LoadHaks(hak_list);
  if (!(flags & LoadFlagSkipOverride))
    LoadDirectories(params != nullptr ? params->extra_directory : nullptr);
  if (!(flags & LoadFlagSkipHaksAndData))
    LoadGameData(params != nullptr ? params->key_list : nullptr);
  if (params != nullptr) {
    for (std::uint32_t i = 0; i < params->back_container_count; ++i)
      m_SearchTiers[kBackTier].push_back(params->back_containers[i]);
  }
  // Has to follow every mount: a container added later would sit in its tier without any entry in
  // the index.
  BuildResourceIndex();
  talk_tables_.Load(custom_tlk, m_HomeDirectory, m_InstallDirectory);
  // Tried only while no bridge is held; after a failed attempt the next LoadModule tries again.
  if (!m_GrannyBridge && !(flags & LoadFlagSkipGranny)) LoadGranny();
}

// One run of the module stage, with its own failure handling: the warning,
// then fatal only when module.ifo is required. The retry with form 0 is a
// nested run, so a search that fails in both writes the warning twice.
void ResourceManager::RunModuleStage(const std::string& name, ModuleForm form,
                                     const char* module_path) {
  try {
    LoadModuleResources(name, form, module_path);
  } catch (const std::exception& error) {
    if (m_Log != nullptr)
      m_Log->WriteText(
          "WARNING: Exception '%s' loading module resources.  The area map may not function.\n",
          error.what());
    // Rethrowing leaves LoadModule before the index is built. Without the flag the load carries on
    // with the remaining stages.
    if (m_LoadFlags & LoadFlagRequireModuleIfo) throw;
  }
}

// An explicit path replaces the search entirely: form is ignored and nothing else is tried if it
// fails. Otherwise the home tree is searched before the installation, and the .nwm file is the
// last resort.
void ResourceManager::LoadModuleResources(const std::string& name, ModuleForm form,
                                          const char* module_path) {
  ValidateResourceName(name);

  if (module_path != nullptr) {
    const std::string path = module_path;
    const bool as_directory = platform::IsDirectory(path);
    if (!PassesModuleIfoTest(path, as_directory))
      throw std::runtime_error("No module.ifo in " + path);
    if (as_directory)
      MountDirectory(path);
    else
      MountArchive(path);
    return;
  }

  if (SearchModuleInBase(m_HomeDirectory, name, form)) return;
  if (SearchModuleInBase(m_InstallDirectory, name, form)) return;

  // The first pass tried one form only, so the search starts over with both. The nested call
  // passes kModuleFormAny and so cannot nest again. Its failure comes back here only when
  // module.ifo is required.
  if (form != kModuleFormAny) {
    RunModuleStage(name, kModuleFormAny, nullptr);
    return;
  }
  const std::string nwm =
      platform::JoinPath(platform::JoinPath(m_InstallDirectory, "nwm"), name + ".nwm");
  if (!platform::PathExists(nwm) || !TryMountModuleCandidate(nwm, false))
    throw std::runtime_error("Couldn't locate module file.");
}

// The candidates of one base directory, in search order.
bool ResourceManager::SearchModuleInBase(const std::string& base, const std::string& name,
                                         ModuleForm form) {
  const std::string modules = platform::JoinPath(base, "Modules");
  // Each preferred form shuts out the other one here, while kModuleFormAny tries the archives and
  // then the directory.
  if (form != kModuleFormDirectoryFirst) {
    const std::string archive = platform::JoinPath(modules, name + ".mod");
    if (platform::PathExists(archive) && TryMountModuleCandidate(archive, false)) return true;
    // This candidate does not depend on base. The pass over the home directory can therefore
    // already pick the installation's .pwc, ahead of a .mod in the installation's Modules.
    const std::string pwc =
        HomeFirstPath(m_HomeDirectory, m_InstallDirectory, "pwc/" + name + ".pwc");
    if (platform::PathExists(pwc) && TryMountModuleCandidate(pwc, false)) return true;
  }
  if (form != kModuleFormArchiveFirst) {
    const std::string directory = platform::JoinPath(modules, name);
    if (platform::PathExists(directory) && TryMountModuleCandidate(directory, true)) return true;
  }
  return false;
}

// False means only that the module.ifo test was not passed, and the search moves on. A container
// that cannot be opened throws instead.
bool ResourceManager::TryMountModuleCandidate(const std::string& path, bool as_directory) {
  if (!PassesModuleIfoTest(path, as_directory)) return false;
  if (as_directory)
    MountDirectory(path);
  else
    MountArchive(path);
  return true;
}

// With module.ifo required, a candidate counts only if it holds "module" of
// type ifo. A damaged archive throws here and ends the search.
bool ResourceManager::PassesModuleIfoTest(const std::string& path, bool as_directory) const {
  // Without the flag any candidate passes unopened, so the first path that exists is the one
  // mounted.
  if (!(m_LoadFlags & LoadFlagRequireModuleIfo)) return true;
  const ResRef module = MakeResRef("module");
  auto probe = [&module](ResourceContainer& container) {
    const FileHandle handle = container.OpenEncapsulatedFile(module, kResTypeIfo);
    if (handle != 0) container.CloseEncapsulatedFile(handle);
    return handle != 0;
  };
  if (as_directory) {
    // The container made for the test is dropped on return, and mounting opens the path again.
    DirectoryContainer directory(path);
    return probe(directory);
  }
  // The name width must follow the same flag as in MountArchive, or the test would read the
  // archive differently from the mount.
  ErfContainer archive(
      path, (m_LoadFlags & LoadFlagNwn1) ? ErfNameWidth::kShort16 : ErfNameWidth::kLong32);
  return probe(archive);
}

// Walked from the last hak to the first: the last-mounted container of a
// tier wins, so the module's first hak is searched first.
void ResourceManager::LoadHaks(const std::vector<ResRef>& hak_list) {
  // For haks a, b the loop mounts b and then a, and the index walks the tier backwards, so a is
  // searched first.
  for (auto hak = hak_list.rbegin(); hak != hak_list.rend(); ++hak) {
    // The try sits inside the loop so that a bad hak costs only its own resources and the others
    // are still mounted.
    try {
      const std::string name = ResRefToString(*hak);
      ValidateResourceName(name);
      std::string path =
          platform::JoinPath(platform::JoinPath(m_HomeDirectory, "HAK"), name + ".hak");
      if (!platform::PathExists(path))
        path = platform::JoinPath(platform::JoinPath(m_InstallDirectory, "HAK"), name + ".hak");
      MountArchive(path);
    } catch (const std::exception& error) {
      if (m_Log != nullptr)
        m_Log->WriteText(
            "WARNING: Failed to load HAK file '%.32s' (exception '%s').  Certain module "
            "resources may be unavailable.\n",
            hak->ref_str, error.what());
    }
  }
}

// Mount order gives tier 3 its search order: installation override, home
// override, installation pwc, home pwc, the extra directory, then what the
// module and campaign stages mounted.
void ResourceManager::LoadDirectories(const char* extra_directory) {
  // Unlike haks, zips and keys, these mounts have no handler of their own: an exception from one
  // of them ends the load.
  if (extra_directory != nullptr) MountDirectory(std::string(extra_directory) + "/");
  MountDirectory(platform::JoinPath(m_HomeDirectory, "pwc"));
  MountDirectory(platform::JoinPath(m_InstallDirectory, "pwc"));
  MountDirectory(platform::JoinPath(m_HomeDirectory, "override"));
  MountDirectory(platform::JoinPath(m_InstallDirectory, "override"));
}

// The installation's zips are mounted after the home ones and so win over them within the zip
// tier.
void ResourceManager::LoadGameData(const std::vector<std::string>* key_list) {
  LoadDataZips(m_HomeDirectory);
  LoadDataZips(m_InstallDirectory);
  if (key_list == nullptr) return;
  // Walked backwards like the haks: with "patch", "chitin" in the list, chitin is mounted first
  // and patch last, so patch is searched first. This suits the order FirstGameKeyNames returns.
  for (auto name = key_list->rbegin(); name != key_list->rend(); ++name) {
    const std::string path = platform::JoinPath(m_InstallDirectory, *name + ".key");
    try {
      SharedRef<ResourceContainer> key(new KeyContainer(path, m_InstallDirectory));
      m_KeyArchives.push_back(key);
      m_SearchTiers[kKeyTier].push_back(key.get());
    } catch (const std::exception& error) {
      if (m_Log != nullptr)
        m_Log->WriteText("WARNING: Failed to open .key archive '%s': exception '%s'.\n",
                         path.c_str(), error.what());
    }
  }
}

void ResourceManager::LoadDataZips(const std::string& base) {
  const std::string data = platform::JoinPath(base, "Data");
  std::vector<platform::DirectoryEntry> entries;
  // A Data directory that cannot be listed is passed over without a warning.
  if (!platform::ListDirectory(data + "/*.zip", &entries)) return;
  for (const platform::DirectoryEntry& entry : entries) {
    const std::string path = data + "/" + entry.name;
    // A link to a directory is skipped like a directory, while a link to a file is still mounted.
    if (entry.is_directory || (entry.is_symlink && platform::IsDirectory(path))) continue;
    try {
      SharedRef<ResourceContainer> zip(new ZipContainer(path));
      m_ZipArchives.push_back(zip);
      m_SearchTiers[kZipTier].push_back(zip.get());
    } catch (const std::exception& error) {
      if (m_Log != nullptr)
        m_Log->WriteText("WARNING: Failed to open .zip archive '%s': exception '%s'.\n",
                         entry.name.c_str(), error.what());
    }
  }
}

void ResourceManager::LoadGranny() {
  try {
    // The member is assigned only after the bridge is fully built, so a failure leaves it empty.
    m_GrannyBridge =
        SharedRef<GrannyBridge>(new GrannyBridge(FindGrannyLibraryPath(m_InstallDirectory)));
  } catch (const std::exception& error) {
    if (m_Log != nullptr)
      m_Log->WriteText(
          "WARNING: Exception '%s' loading granny2.  Model skeletons will be unavailable.\n",
          error.what());
  }
}

// The archive list holds the owning reference and the tier only a raw pointer, so the two must be
// filled and emptied together. The container is built first: if its constructor throws, neither
// list has changed.
void ResourceManager::MountArchive(const std::string& path) {
  if (m_LoadFlags & LoadFlagNwn1) {
    SharedRef<ResourceContainer> archive(new ErfContainer(path, ErfNameWidth::kShort16));
    m_ErfShortArchives.push_back(archive);
    m_SearchTiers[kErfShortTier].push_back(archive.get());
  } else {
    SharedRef<ResourceContainer> archive(new ErfContainer(path, ErfNameWidth::kLong32));
    m_ErfLongArchives.push_back(archive);
    m_SearchTiers[kErfLongTier].push_back(archive.get());
  }
}

void ResourceManager::MountDirectory(const std::string& path) {
  MountDirectory(SharedRef<DirectoryContainer>(new DirectoryContainer(path)));
}

// Takes a container that is already built; the path overload ends here too, so both forms get the
// same owner list and tier.
void ResourceManager::MountDirectory(SharedRef<DirectoryContainer> directory) {
  m_Directories.push_back(directory);
  m_SearchTiers[kDirectoryTier].push_back(directory.get());
}

// One location per distinct key, in search order; the first container to
// report a key answers for it.
void ResourceManager::BuildResourceIndex() {
  // The sum is an upper bound, since repeated keys and unreadable entries add no location. It
  // spares both tables from growing while they are filled.
  std::uint64_t total = 0;
  for (const std::vector<ResourceContainer*>& tier : m_SearchTiers)
    for (ResourceContainer* container : tier) total += container->GetEncapsulatedFileCount();
  m_Locations.reserve(static_cast<std::size_t>(total));
  m_ResourceIndex.reserve(static_cast<std::size_t>(total));

  ResourceKey key;
  for (std::uint32_t tier = 0; tier < kTierCount; ++tier) {
    const std::vector<ResourceContainer*>& containers = m_SearchTiers[tier];
    // Counts containers in search order from 1 within each tier, so the last mounted one gets 1.
    std::uint32_t ordinal = 0;
    for (auto it = containers.rbegin(); it != containers.rend(); ++it) {
      ResourceContainer* container = *it;
      ++ordinal;
      // The index is tested before it is decremented, so a count of 3 visits 2, 1, 0 and an empty
      // container is skipped without wrapping below zero.
      for (FileIndex index = container->GetEncapsulatedFileCount(); index-- > 0;) {
        ResRef name{};
        ResType type = InvalidResType;
        if (!container->GetEncapsulatedFileEntry(index, &name, &type)) continue;
        // The key is the decimal type, a T and the name: type 10 with name "x" gives "10Tx". The T
        // ends the digits, so a name that starts with a digit cannot run into the type. Lookups
        // build their key with MakeResourceKey, so the two forms must agree.
        key = std::to_string(type);
        key += 'T';
        // A name that fills ref_str has no terminating zero, hence the bounded length.
        key.append(name.ref_str, strnlen(name.ref_str, sizeof(name.ref_str)));
        // The stored value is the position the push_back below will fill. If the first key takes 0
        // and the next entry repeats it, nothing is added, and the next new key takes 1. These
        // positions are the manager's own file indices, so the map and m_Locations must grow in
        // step.
        auto [entry, inserted] = m_ResourceIndex.try_emplace(key, m_Locations.size());
        if (!inserted) continue;
        m_Locations.push_back(ResourceLocation{container, index, tier, ordinal});
      }
    }
  }
}
