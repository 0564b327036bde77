// What a caller tells LoadModule: which module form to look for first, which
// stages to run, and containers of its own to search before or after the
// rest.
#ifndef KESTRANE_RESMAN_MODULE_LOAD_PARAMS_H_
#define KESTRANE_RESMAN_MODULE_LOAD_PARAMS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/directory.h"

namespace kestrane {

class ResourceContainer;

// Which form the search by name tries first; both are tried in the end.
enum ModuleForm : std::uint32_t {
  kModuleFormAny = 0,
  kModuleFormDirectoryFirst = 1,
  kModuleFormArchiveFirst = 2,
};

// The first game's layout: archives with 16-character names.
inline constexpr std::uint32_t kLoadFlagNwn1 = 0x01;
inline constexpr std::uint32_t kLoadFlagSkipGranny = 0x02;
inline constexpr std::uint32_t kLoadFlagSkipHaksAndData = 0x04;
// Also skips the campaign and the haks.
inline constexpr std::uint32_t kLoadFlagSkipModule = 0x10;
// Also sets kLoadFlagSkipModule and kLoadFlagSkipHaksAndData.
inline constexpr std::uint32_t kLoadFlagSkipOverride = 0x20;
// A module candidate counts only with a module.ifo, and a module stage that
// fails fails the load.
inline constexpr std::uint32_t kLoadFlagRequireModuleIfo = 0x40;
// The module_path directory is a source tree: resources at any depth, GFF
// resources also as <resref>.<ext>.json.
inline constexpr std::uint32_t kLoadFlagSourceTree = 0x80;

// Zero-filled by default; callers set what they need.
struct ModuleLoadParams {
  const std::uint8_t* campaign_guid_sought = nullptr;  // 16 bytes, or null
  std::uint8_t campaign_guid_in_effect[16] = {};       // written when one is sought
  ModuleForm form = kModuleFormAny;
  const char* extra_directory = nullptr;
  std::uint32_t flags = 0;
  const std::vector<std::string>* key_list = nullptr;  // KEY names under the installation
  // The caller's own containers, searched first and last; not owned.
  ResourceContainer* const* front_containers = nullptr;
  std::uint32_t front_container_count = 0;
  ResourceContainer* const* back_containers = nullptr;
  std::uint32_t back_container_count = 0;
  const char* module_path = nullptr;  // instead of the search by name
  // Directories the previous load listed are mounted again as listed then
  // instead of being listed anew: for a caller that loads the same module
  // twice in a row and knows nothing changed in between.
  bool reuse_directory_listings = false;
  // Listings the caller made a moment ago (of the module directory, under
  // the module's lock), used in place of listing those directories; a
  // listing the load uses is taken out. Not owned.
  std::vector<platform::DirectoryListing>* directory_listings = nullptr;
  // Receives the source tree's plain files that a JSON file of the same
  // resource leaves aside, by path. Not owned; null for no one.
  std::vector<std::string>* left_aside = nullptr;
};

}  // namespace kestrane

#endif  // KESTRANE_RESMAN_MODULE_LOAD_PARAMS_H_
