#include "resman/first_game_keys.h"

#include "platform/directory.h"
#include "platform/file.h"

namespace kestrane {

namespace {

// Search order: what a later patch or expansion brings hides what the base
// game (and earlier expansions) shipped.
constexpr const char* kKeyNames[] = {
    "xp3patch",      "xp2patch", "xp1patch", "patch",  // patches
    "xp3",           "xp2",      "xp1",                // expansions
    "chitin",                                          // the classic base game
    "data/nwn_base",                                   // the Enhanced Edition
};

}  // namespace

std::vector<std::string> FirstGameKeyNames(const std::string& install_directory) {
  std::vector<std::string> names;
  for (const char* name : kKeyNames) {
    const std::string path = platform::JoinPath(install_directory, std::string(name) + ".key");
    if (platform::PathExists(path) && !platform::IsDirectory(path)) names.emplace_back(name);
  }
  return names;
}

}  // namespace kestrane
