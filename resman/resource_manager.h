// The one object through which the system finds game resources by name and
// type: mounted containers in search tiers, an index over them, demanded
// resources handed out as files.
#ifndef KESTRANE_RESMAN_RESOURCE_MANAGER_H_
#define KESTRANE_RESMAN_RESOURCE_MANAGER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "containers/resource_container.h"
#include "gff/str_ref_resolver.h"
#include "resman/res_ref.h"

class TextOutput;

enum ModuleForm : std::uint32_t {
  ModuleFormAny = 0,
  ModuleFormDirectoryFirst = 1,
  ModuleFormArchiveFirst = 2,
};

inline constexpr std::uint32_t LoadFlagNwn1 = 0x01;
inline constexpr std::uint32_t LoadFlagSkipGranny = 0x02;
inline constexpr std::uint32_t LoadFlagSkipHaksAndData = 0x04;
inline constexpr std::uint32_t LoadFlagSkipModule = 0x10;
inline constexpr std::uint32_t LoadFlagSkipOverride = 0x20;
inline constexpr std::uint32_t LoadFlagRequireModuleIfo = 0x40;

struct ModuleLoadParams {
  const std::uint8_t* CampaignGuidSought = nullptr;  // 16 bytes, or null
  std::uint8_t CampaignGuidInEffect[16] = {};
  ModuleForm Form = ModuleFormAny;
  const char* ExtraDirectory = nullptr;
  std::uint32_t Flags = 0;
  const std::vector<std::string>* KeyList = nullptr;
  ResourceContainer* const* FrontContainers = nullptr;
  std::uint32_t FrontContainerCount = 0;
  ResourceContainer* const* BackContainers = nullptr;
  std::uint32_t BackContainerCount = 0;
  const char* ModulePath = nullptr;
};

class ResourceManager : public ResourceContainer, public StrRefResolver {
 public:
  // Creates the instance directory and its liveness token and removes the
  // directories of dead instances. |log| must outlive the manager.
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

  // private members: the owner of this class adds them.
};

#endif  // KESTRANE_RESMAN_RESOURCE_MANAGER_H_
