// The one object through which the system finds game resources by name and
// type: mounted containers in search tiers, an index over them, demanded
// resources handed out as files.
#ifndef KESTRANE_RESMAN_RESOURCE_MANAGER_H_
#define KESTRANE_RESMAN_RESOURCE_MANAGER_H_

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/res_ref.h"
#include "common/shared_ref.h"
#include "containers/resource_container.h"
#include "gff/str_ref_resolver.h"
#include "platform/file.h"
#include "resman/instance_directory.h"
#include "resman/module_load_params.h"
#include "resman/talk_tables.h"

class DirectoryContainer;
class GrannyBridge;
class TextOutput;

class ResourceManager : public ResourceContainer, public StrRefResolver {
 public:
  // Creates the instance directory (which removes the directories of dead
  // instances). |log| must outlive the manager.
  explicit ResourceManager(TextOutput* log);
  ~ResourceManager() override;
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  // Throws std::runtime_error when a stage fails fatally. |params| may be null.
  void LoadModule(const std::string& module_name, const std::string& custom_tlk,
                  const std::string& home_directory, const std::string& install_directory,
                  const std::vector<ResRef>& hak_list, ModuleLoadParams* params);
  void Unload();

  // The path of a file holding exactly the resource's bytes.
  std::string Demand(const std::string& name, ResType type);
  std::string Demand(const ResRef& name, ResType type);
  void Release(const std::string& path);

  bool ResolveStrRef(std::uint32_t str_ref, std::string* text) override;

  // The private working directory, ending with a separator.
  const std::string& GetInstanceDirectory() const;

  FileHandle OpenEncapsulatedFile(const ResRef& name, ResType type) override;
  FileHandle OpenEncapsulatedFileByIndex(FileIndex index) override;
  bool CloseEncapsulatedFile(FileHandle handle) override;
  bool ReadEncapsulatedFile(FileHandle handle, std::uint32_t offset, std::uint32_t bytes_to_read,
                            std::uint32_t* bytes_read, void* buffer) override;
  std::uint32_t GetEncapsulatedFileSize(FileHandle handle) override;
  ResType GetEncapsulatedFileType(FileHandle handle) override;
  bool GetEncapsulatedFileEntry(FileIndex index, ResRef* name, ResType* type) override;
  std::uint64_t GetEncapsulatedFileCount() override;

 private:
  // The text under which a resource is looked up everywhere in the manager:
  // the type in decimal, "T", then the name as given (2023Tarea001).
  using ResourceKey = std::string;

  struct DemandEntry {
    std::string Path;
    std::uint32_t References = 0;
    bool Extracted = false;  // the manager wrote the file and deletes it
  };

  struct OpenHandleEntry {
    ResourceContainer* Container = nullptr;
    FileHandle ContainerHandle = 0;
    ResType Type = InvalidResType;
  };

  struct ResourceLocation {
    ResourceContainer* Container = nullptr;
    FileIndex Index = 0;
    std::uint32_t Tier = 0;
    std::uint32_t Ordinal = 0;  // place in the tier from its end, from 1
  };

  static constexpr int kTierCount = 7;
  static constexpr std::uint32_t kDirectoryTier = 3;

  static ResourceKey MakeResourceKey(ResType type, const std::string& name);

  // Demand (resource_demand.cc).
  std::string ExtractResource(const ResourceLocation& location, const ResourceKey& key,
                              const std::string& name, ResType type);
  void WriteExtractedFile(platform::OsFile file, ResourceContainer* container, FileHandle handle);
  FileHandle OpenLocation(const ResourceLocation& location, const char* name, ResType type);
  FileHandle IssueHandle();

  // Loading (module_loading.cc).
  void RunModuleStage(const std::string& name, ModuleForm form, const char* module_path);
  void LoadModuleResources(const std::string& name, ModuleForm form, const char* module_path);
  bool SearchModuleInBase(const std::string& base, const std::string& name, ModuleForm form);
  bool PassesModuleIfoTest(const std::string& path, bool as_directory) const;
  bool TryMountModuleCandidate(const std::string& path, bool as_directory);
  void LoadHaks(const std::vector<ResRef>& hak_list);
  void LoadDirectories(const char* extra_directory);
  void LoadGameData(const std::vector<std::string>* key_list);
  void LoadDataZips(const std::string& base);
  void LoadGranny();
  void MountArchive(const std::string& path);
  void MountDirectory(const std::string& path);
  void MountDirectory(SharedRef<DirectoryContainer> directory);
  void BuildResourceIndex();

  // Campaigns (campaign_lookup.cc).
  void LoadCampaign(const std::uint8_t* guid_sought, std::uint8_t* guid_in_effect);
  bool SearchCampaignsIn(const std::string& base, const std::uint8_t* guid_sought);
  bool MatchCampaignDirectory(const std::string& path, const std::uint8_t* guid_sought);

  TextOutput* m_Log;
  std::uint64_t m_NextHandle = 0;
  std::string m_ModuleName;
  std::string m_HomeDirectory;
  std::string m_InstallDirectory;
  TalkTables talk_tables_;
  std::vector<ResourceContainer*> m_SearchTiers[kTierCount];
  std::map<ResourceKey, DemandEntry> m_DemandTable;
  std::vector<SharedRef<ResourceContainer>> m_ErfLongArchives;
  std::vector<SharedRef<ResourceContainer>> m_ErfShortArchives;
  std::vector<SharedRef<DirectoryContainer>> m_Directories;
  std::vector<SharedRef<ResourceContainer>> m_ZipArchives;
  std::vector<SharedRef<ResourceContainer>> m_KeyArchives;
  std::map<FileHandle, OpenHandleEntry> m_HandleTable;
  std::unordered_map<ResourceKey, std::size_t> m_ResourceIndex;
  std::vector<ResourceLocation> m_Locations;
  SharedRef<GrannyBridge> m_GrannyBridge;
  std::uint32_t m_LoadFlags = 0;
  // Last, so that it goes first once the destructor has unloaded.
  InstanceDirectory instance_directory_;
};

#endif  // KESTRANE_RESMAN_RESOURCE_MANAGER_H_
