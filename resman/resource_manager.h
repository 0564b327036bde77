// The one object through which the system finds game resources by name and
// type: mounted containers in search tiers, an index over them, demanded
// resources handed out as files.
#ifndef KESTRANE_RESMAN_RESOURCE_MANAGER_H_
#define KESTRANE_RESMAN_RESOURCE_MANAGER_H_

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "containers/resource_container.h"
#include "gff/str_ref_resolver.h"
#include "resman/demand_table.h"
#include "resman/demanded_file.h"
#include "resman/handle_table.h"
#include "resman/instance_directory.h"
#include "resman/module_load_params.h"
#include "resman/resource_index.h"
#include "resman/search_tiers.h"
#include "resman/talk_tables.h"

namespace kestrane {

class GrannyBridge;
class TextOutput;

class ResourceManager : public ResourceContainer, public StrRefResolver {
 public:
  // Takes the instance directory. |log| must outlive the manager.
  explicit ResourceManager(TextOutput* log);
  ~ResourceManager() override;
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  // Throws when a stage fails fatally (module_mounter.cc tells the stages).
  void LoadModule(const std::string& module_name, const std::string& custom_tlk,
                  const std::string& home_directory, const std::string& install_directory,
                  const std::vector<ResRef>& hak_list, ModuleLoadParams* params);
  // Releases what the load mounted, warning about what is still open or demanded.
  void Unload();

  // A file holding exactly the resource's bytes (resource_demand.cc). Demand,
  // Release and ResolveStrRef may be called from several threads at once
  // once a load has finished; loading and unloading may not.
  // A failure to extract is logged to |log| when given, else to the
  // manager's own log: an area refreshed on a worker logs into its own lines.
  DemandedFile Demand(const std::string& name, ResType type, TextOutput* log = nullptr);
  DemandedFile Demand(const ResRef& name, ResType type, TextOutput* log = nullptr);
  void Release(const DemandedFile& file);
  // The same, for a caller that kept only the path: the key is read back from it.
  void Release(const std::string& path);
  // The file or directory from which a demand of the resource would come
  // (a hak, a zip archive, the override directory, ...); empty when no
  // mounted container of the manager's own has it.
  std::string SourceOf(const ResRef& name, ResType type) const;
  // The bytes a demand would hand out as a file, read straight from where
  // they lie, with no file made and nothing logged. False whenever anything
  // else would happen (a failure, an empty resource): the caller then
  // demands it, which gives the failure its usual lines and text. |source|,
  // when given, receives what SourceOf gives, from the same lookup.
  bool ReadResource(const ResRef& name, ResType type, std::vector<std::uint8_t>* bytes,
                    std::string* source = nullptr);

  bool ResolveStrRef(std::uint32_t str_ref, std::string* text) override;
  // The private working directory, ending with a separator.
  const std::string& GetInstanceDirectory() const { return instance_directory_.path(); }

  // The manager as one container over its index (manager_container.cc).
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
  // Records the new entry in |entries|, the key's locked shard.
  DemandedFile Extract(const ResourceLocation& location, const ResourceKey& key,
                       const std::string& name, ResType type, DemandTable::Entries* entries,
                       TextOutput* log);
  void ReleaseKey(const ResourceKey& key, const std::string& path);
  // Held while |container|'s resource is opened, read and closed; empty for
  // a container whose reads run side by side.
  std::unique_lock<std::mutex> LockForReading(ResourceContainer* container);
  FileHandle OpenLocation(const ResourceLocation& location, const char* name, ResType type);

  TextOutput* log_;
  std::string module_name_, home_directory_, install_directory_;  // of the last load
  std::uint32_t load_flags_ = 0;
  SearchTiers search_tiers_;
  ResourceIndex resource_index_;
  DemandTable demand_table_;
  // Reads of one container run one at a time unless it says they may run
  // side by side: others keep the state of their open resources. Made by
  // the load for each such container, then only looked up.
  std::map<const ResourceContainer*, std::mutex> reading_locks_;
  std::mutex talk_table_lock_;
  HandleTable handle_table_;
  TalkTables talk_tables_;
  std::shared_ptr<GrannyBridge> granny_bridge_;  // loaded once, kept across loads
  // Last, so that it goes first once the destructor has unloaded.
  InstanceDirectory instance_directory_;
};

}  // namespace kestrane

#endif  // KESTRANE_RESMAN_RESOURCE_MANAGER_H_
