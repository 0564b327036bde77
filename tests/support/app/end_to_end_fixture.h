// A test fixture for runs of the built tool on a generated game tree in a
// private temporary directory, with TMPDIR pointing into it.
#ifndef KESTRANE_TESTS_SUPPORT_APP_END_TO_END_FIXTURE_H_
#define KESTRANE_TESTS_SUPPORT_APP_END_TO_END_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/app/area_fixtures.h"
#include "support/app/run_program.h"
#include "support/common/temp_dir.h"
#include "support/resman/game_tree.h"

namespace kestrane {

namespace apptest {

class EndToEndTest : public ::testing::Test {
 protected:
  static constexpr char kModule[] = "testmod";

  EndToEndTest() : tree_(dir_.path()), tmp_(dir_.Join("tmp")) {
    testfs::MakeDirectories(tmp_);
    // Every run has a base talk table, so no talk-table warning enters the logs.
    tree_.AddDialogTlk({"base string 0", "base string 1"});
  }

  std::string ModuleDirectory() const { return tree_.home() + "/Modules/" + kModule; }
  std::string ModuleFile(const std::string& name) const { return ModuleDirectory() + "/" + name; }

  // The module directory with its module.ifo, the areas' files and |extra|.
  void AddModule(restest::ModuleInfo info, const std::vector<restest::File>& files) {
    std::vector<restest::File> all = {restest::ModuleIfoFile(info)};
    all.insert(all.end(), files.begin(), files.end());
    tree_.AddModuleDirectory(restest::Root::kHome, kModule, all);
  }

  std::vector<std::string> Arguments(const std::vector<std::string>& templates,
                                     const std::vector<std::string>& types,
                                     const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> args = {"-module",    kModule,       "-home",
                                     tree_.home(), "-installdir", tree_.install()};
    for (const std::string& name : templates) args.insert(args.end(), {"-template", name});
    for (const std::string& type : types) args.insert(args.end(), {"-objecttype", type});
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // Runs the tool and checks that it left no working directory behind.
  ProgramResult Run(const std::vector<std::string>& args) {
    ProgramResult result = RunProgram(KESTRANE_BINARY, args, tmp_);
    EXPECT_EQ(testfs::ListNames(tmp_), std::vector<std::string>{})
        << "the run left files in its temporary directory";
    return result;
  }

  TempDir dir_;
  restest::GameTree tree_;
  std::string tmp_;
};

}  // namespace apptest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_APP_END_TO_END_FIXTURE_H_
