// Generated modules that look like builders' real ones, for benchmarks and
// for runs that compare whole outputs: many areas of very different sizes,
// area and template names with spaces and capitals, Windows-1252 letters in
// names and texts, ".GIT" beside ".git",
// instances of every kind, thousands of templates spread over the module
// directory, a hak and the override directory, palette templates in the
// game's data, and a hak the module names but nobody has.
#ifndef KESTRANE_TESTS_SUPPORT_APP_GENERATED_MODULE_H_
#define KESTRANE_TESTS_SUPPORT_APP_GENERATED_MODULE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "support/resman/game_tree.h"

namespace kestrane {

namespace apptest {

struct ModuleShape {
  std::string module_name = "Sword Coast PW";  // the module directory's name
  bool nwn1 = false;                           // 16-character names, KEY/BIF data
  int areas = 10;
  // Instances over all areas. With |spread| the areas get very different
  // sizes (a few of |largest_area_instances|, the rest small and varied);
  // without, every area has the same number.
  int instances = 1000;
  bool spread = true;
  int largest_area_instances = 0;
  // When set, |instances| and |largest_area_instances| are worked out from
  // these sizes of .git files instead.
  std::uint64_t git_bytes = 0;
  std::uint64_t largest_git_bytes = 0;
  // Fields of an instance, about (at least 12).
  int fields_per_instance = 40;
  // Local templates: in the module directory, the hak and the override
  // directory. All are named on the command line of a full refresh.
  int templates = 100;
  // Instances made from a local template; the others are made from the
  // game's palette templates, which a full refresh does not name.
  int refreshes = 500;
  std::uint64_t seed = 1;
};

// What a generator wrote, and where.
struct GeneratedModule {
  std::string home;
  std::string install;
  std::string module_directory;             // home/Modules/<module_name>
  std::vector<std::string> template_names;  // every local template, as the command line names it
  // Inputs and outputs of a full refresh, for a program that does only the
  // reads and writes: every area's .are and .git (the .git is rewritten) and
  // every file a used template is read from (a hak counts once).
  std::vector<std::string> are_files;
  std::vector<std::string> git_files;
  std::vector<std::string> template_files;
  std::uint64_t git_bytes = 0;
  std::uint64_t largest_git_bytes = 0;
  int instances = 0;
  int refreshes = 0;
};

// Writes the game tree under |root| (home/ and install/, with dialog.tlk).
GeneratedModule GenerateModule(const std::string& root, const ModuleShape& shape);

// The arguments of a full refresh of the module: every local template,
// every kind of object.
std::vector<std::string> FullRefreshArguments(const GeneratedModule& module,
                                              const ModuleShape& shape);

}  // namespace apptest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_APP_GENERATED_MODULE_H_
