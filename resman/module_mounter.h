// The stages of a load that mount every source of a module's resources into
// the search tiers, in their fixed order: the caller's front containers, the
// module, its campaign, its haks, the extra, pwc and override directories,
// the game's data archives and the caller's back containers.
#ifndef KESTRANE_RESMAN_MODULE_MOUNTER_H_
#define KESTRANE_RESMAN_MODULE_MOUNTER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/res_ref.h"
#include "platform/directory.h"
#include "resman/module_load_params.h"

namespace kestrane {

class DirectoryContainer;
class SearchTiers;
class StrRefResolver;
class TextOutput;

class ModuleMounter {
 public:
  // |flags| as the load settled them. Everything passed must outlive the
  // mounter; |resolver| serves the campaign files' localized strings.
  // |listed| are directories already listed, used in place of listing the
  // same directory again.
  ModuleMounter(SearchTiers* tiers, TextOutput* log, StrRefResolver* resolver,
                const std::string& home_directory, const std::string& install_directory,
                std::uint32_t flags, std::vector<std::unique_ptr<DirectoryContainer>> listed = {});
  ~ModuleMounter();

  // Stages that fail are warnings, except a module stage with
  // kLoadFlagRequireModuleIfo, which throws. |params| may be null.
  void MountAll(const std::string& module_name, const std::vector<ResRef>& hak_list,
                ModuleLoadParams* params);

 private:
  // The module (module_mounter.cc).
  void RunModuleStage(const std::string& name, ModuleForm form, const char* module_path);
  void MountModule(const std::string& name, ModuleForm form, const char* module_path);
  bool SearchModuleInBase(const std::string& base, const std::string& name, ModuleForm form);
  bool TryMountModuleCandidate(const std::string& path, bool as_directory);
  bool PassesModuleIfoTest(const std::string& path, bool as_directory);
  void MountSourceTree(const std::string& path);

  // The campaign (campaign_lookup.cc).
  void MountCampaign(const std::uint8_t* guid_sought, std::uint8_t* guid_in_effect);
  bool SearchCampaignsIn(const std::string& base, const std::uint8_t* guid_sought);
  bool MatchCampaignDirectory(const std::string& path, const std::uint8_t* guid_sought);

  // The rest (module_mounter.cc).
  void MountHaks(const std::vector<ResRef>& hak_list);
  void MountDirectories(const char* extra_directory);
  void MountGameData(const std::vector<std::string>* key_list);
  void MountDataZips(const std::string& base);
  void MountArchive(const std::string& path);
  void MountDirectory(const std::string& path);
  void MountDirectory(std::unique_ptr<DirectoryContainer> directory);
  // The listing of |path|, made now unless it was made before; it stays
  // with the mounter until it is mounted.
  DirectoryContainer* Listing(const std::string& path);

  SearchTiers* tiers_;
  TextOutput* log_;
  StrRefResolver* resolver_;
  const std::string& home_directory_;
  const std::string& install_directory_;
  std::uint32_t flags_;
  std::vector<std::unique_ptr<DirectoryContainer>> listed_;
  // The caller's own listings (ModuleLoadParams), null for none.
  std::vector<platform::DirectoryListing>* listings_ = nullptr;
  // Where the source tree's files left aside go (ModuleLoadParams).
  std::vector<std::string>* left_aside_ = nullptr;
};

}  // namespace kestrane

#endif  // KESTRANE_RESMAN_MODULE_MOUNTER_H_
