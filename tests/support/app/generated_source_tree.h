// A generated module as builders keep it under version control: a source
// tree with one file per resource sorted into folders by type (src/git/,
// src/utc/, ...), GFF files as JSON text, some with raw Windows-1252 bytes
// instead of UTF-8, floats printed the several ways tools print them, and a
// few templates left in binary form. The hak and the override directory stay
// as the generator wrote them, so templates come from every tier.
#ifndef KESTRANE_TESTS_SUPPORT_APP_GENERATED_SOURCE_TREE_H_
#define KESTRANE_TESTS_SUPPORT_APP_GENERATED_SOURCE_TREE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "support/app/generated_module.h"

namespace kestrane {

namespace apptest {

struct GeneratedSourceTree {
  std::string directory;
  // As in GeneratedModule, for the tree: the area files in JSON form and
  // every file a used template is read from (the hak counts once).
  std::vector<std::string> are_files;
  std::vector<std::string> git_files;
  std::vector<std::string> template_files;
  std::uint64_t git_bytes = 0;
  std::uint64_t largest_git_bytes = 0;
};

// Writes the module directory of |module| as a source tree at |directory|.
GeneratedSourceTree MakeSourceTree(const GeneratedModule& module, const std::string& directory);

// |arguments| of a run on the module directory, made to run on the tree.
std::vector<std::string> SourceTreeArguments(std::vector<std::string> arguments,
                                             const std::string& tree);

}  // namespace apptest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_APP_GENERATED_SOURCE_TREE_H_
