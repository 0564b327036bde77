#include "app/module_load_sequence.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/res_ref.h"
#include "gff/gff_reader.h"
#include "resman/demanded_resource.h"
#include "resman/first_game_keys.h"
#include "resman/resource_manager.h"

namespace kestrane {

namespace {

// The game reads at most this many entries of a module's hak list.
constexpr std::uint32_t kMaxHaks = 256;

constexpr std::uint32_t kBareModuleFlags =
    kLoadFlagRequireModuleIfo | kLoadFlagSkipHaksAndData | kLoadFlagSkipGranny;
constexpr std::uint32_t kFullModuleFlags = kLoadFlagRequireModuleIfo | kLoadFlagSkipGranny;

ModuleLoadParams MakeLoadParams(std::uint32_t flags, bool nwn1, const std::string& source_tree) {
  ModuleLoadParams params;
  params.form = kModuleFormDirectoryFirst;
  params.flags = flags | (nwn1 ? kLoadFlagNwn1 : 0);
  // A source tree is mounted from its path, not searched for by name.
  if (!source_tree.empty()) {
    params.module_path = source_tree.c_str();
    params.flags |= kLoadFlagSourceTree;
  }
  return params;
}

// "mytlk.tlk" names the talk table "mytlk"; only the last extension goes.
std::string StripExtension(std::string name) {
  std::string::size_type dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::vector<ResRef> ReadHakList(const GffReaderStruct& root) {
  std::vector<ResRef> haks;
  GffReaderStruct element;
  for (std::uint32_t k = 0; k < kMaxHaks && root.GetListElement("Mod_HakList", k, &element); ++k) {
    ResRef hak;
    if (!element.GetCExoStringAsResRef("Mod_Hak", &hak)) {
      throw std::runtime_error("Failed to read Mod_HakList.Mod_Hak");
    }
    haks.push_back(hak);
  }
  // Older modules name a single hak in the root struct.
  if (haks.empty()) {
    ResRef hak;
    if (root.GetCExoStringAsResRef("Mod_Hak", &hak) && hak.ref_str[0] != 0) haks.push_back(hak);
  }
  return haks;
}

}  // namespace

void LoadModuleWithHaks(ResourceManager* manager, const std::string& module_name,
                        const std::string& home_directory, const std::string& install_directory,
                        bool nwn1, std::vector<platform::DirectoryListing> listings,
                        const std::string& source_tree, std::vector<std::string>* left_aside) {
  ModuleLoadParams bare = MakeLoadParams(kBareModuleFlags, nwn1, source_tree);
  bare.directory_listings = &listings;
  manager->LoadModule(module_name, std::string(), home_directory, install_directory, {}, &bare);

  std::string custom_tlk;
  std::vector<ResRef> haks;
  {
    DemandedResource ifo(manager, "module", kResTypeIfo);
    GffReader reader(ifo.GetPath(), manager);
    const GffReaderStruct& root = reader.GetRootStruct();
    root.GetCExoString("Mod_CustomTlk", &custom_tlk);
    custom_tlk = StripExtension(custom_tlk);
    haks = ReadHakList(root);
  }

  ModuleLoadParams full = MakeLoadParams(kFullModuleFlags, nwn1, source_tree);
  // The module and the directories beside it were listed a moment ago.
  full.reuse_directory_listings = true;
  full.left_aside = left_aside;
  // The first game's own templates live in the installation's KEY/BIF data.
  std::vector<std::string> keys;
  if (nwn1) {
    keys = FirstGameKeyNames(install_directory);
    full.key_list = &keys;
  }
  manager->LoadModule(module_name, custom_tlk, home_directory, install_directory, haks, &full);
}

}  // namespace kestrane
