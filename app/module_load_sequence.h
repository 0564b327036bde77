// Mounting a module together with the hak packs and talk table it names.
#ifndef KESTRANE_APP_MODULE_LOAD_SEQUENCE_H_
#define KESTRANE_APP_MODULE_LOAD_SEQUENCE_H_

#include <string>
#include <vector>

#include "platform/directory.h"

namespace kestrane {

class ResourceManager;

// Loads the module alone to read its module.ifo, then loads it again with its
// hak packs, custom talk table and the game's data. |listings| are
// directories listed a moment ago (the module's, under its lock), used in
// place of listing them again. Throws on failure.
void LoadModuleWithHaks(ResourceManager* manager, const std::string& module_name,
                        const std::string& home_directory, const std::string& install_directory,
                        bool nwn1, std::vector<platform::DirectoryListing> listings = {},
                        const std::string& source_tree = std::string(),
                        std::vector<std::string>* left_aside = nullptr);

}  // namespace kestrane

#endif  // KESTRANE_APP_MODULE_LOAD_SEQUENCE_H_
