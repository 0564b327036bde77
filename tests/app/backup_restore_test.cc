// -restore <backup dir>: a backup's area files back in the module, under
// the names the module gives them, on the built tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/app/end_to_end_fixture.h"
#include "support/common/run_process.h"
#include "support/common/temp_dir.h"
#include "support/common/test_system.h"

namespace kestrane {

namespace apptest {
namespace {

class BackupRestoreTest : public EndToEndTest {
 protected:
  // A module whose areas' files are "Quay Side.GIT" and "market.git", and a
  // backup directory of two runs: the oldest copies and numbered later ones.
  void WriteFiles() {
    testfs::RemoveTree(ModuleDirectory());
    testfs::RemoveTree(dir_.Join("backups"));
    testfs::WriteFile(ModuleFile("Quay Side.GIT"), "quay now");
    testfs::WriteFile(ModuleFile("market.git"), "market now");
    testfs::WriteFile(ModuleFile("module.ifo"), "ifo");
    testfs::WriteFile(dir_.Join("backups/Quay Side.GIT"), "quay oldest");
    testfs::WriteFile(dir_.Join("backups/Quay Side.1.GIT"), "quay later");
    testfs::WriteFile(dir_.Join("backups/market.1.git"), "market later");
    testfs::WriteFile(dir_.Join("backups/market.2.git"), "market latest");
    testfs::WriteFile(dir_.Join("backups/notes.txt"), "not an area");
  }
  std::string Text(const std::string& name) {
    const std::vector<std::uint8_t> bytes = testfs::ReadFile(ModuleFile(name));
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(BackupRestoreTest, AreaFilesGoBackUnderTheirOwnNames) {
  struct Case {
    const char* what;
    std::vector<std::string> extra;
    int status;
    std::string quay, market;
  };
  const Case cases[] = {
      {"OldestOfEach", {"-restore", dir_.Join("backups")}, 0, "quay oldest", "market later"},
      {"OneNamedCopy",
       {"-restore", dir_.Join("backups/market.2.git")},
       0,
       "quay now",
       "market latest"},
      {"DryRun", {"-restore", dir_.Join("backups"), "-dryrun"}, 0, "quay now", "market now"},
      {"NoBackupThere", {"-restore", dir_.Join("nothing")}, 1, "quay now", "market now"},
  };
  for (const Case& c : cases) {
    WriteFiles();
    std::vector<std::string> command = {KESTRANE_BINARY, "-module",     kModule,        "-home",
                                        tree_.home(),    "-installdir", tree_.install()};
    command.insert(command.end(), c.extra.begin(), c.extra.end());
    const ProcessResult result = RunProcess(command, testsys::TemporaryDirectoryEnvironment(tmp_));
    EXPECT_EQ(result.status, c.status) << c.what << result.err;
    EXPECT_EQ(result.out, "") << c.what;
    EXPECT_EQ(Text("Quay Side.GIT"), c.quay) << c.what;
    EXPECT_EQ(Text("market.git"), c.market) << c.what;
    // Under their own names: no second file in another letter case, and
    // nothing left beside them.
    EXPECT_EQ(testfs::ListNames(ModuleDirectory()),
              (std::vector<std::string>{"Quay Side.GIT", "market.git", "module.ifo"}))
        << c.what;
  }
}

// A restore that names nothing, or the module directory itself, is refused
// before anything is read or written.
TEST_F(BackupRestoreTest, EmptyPathOrTheModuleDirectoryIsRefused) {
  struct Case {
    const char* what;
    std::string path;
    std::string message;  // on standard output or standard error
  };
  const Case cases[] = {
      {"EmptyPath", "", "-restore <dir>) must be named: the path is empty."},
      {"ModuleDirectory", ModuleDirectory(), "is the module directory"},
  };
  for (const Case& c : cases) {
    WriteFiles();
    const std::vector<std::string> command = {KESTRANE_BINARY, "-module",    kModule,
                                              "-home",         tree_.home(), "-installdir",
                                              tree_.install(), "-restore",   c.path};
    const ProcessResult result = RunProcess(command, testsys::TemporaryDirectoryEnvironment(tmp_));
    EXPECT_EQ(result.status, 255) << c.what << result.err;
    EXPECT_NE((result.out + result.err).find(c.message), std::string::npos)
        << c.what << result.out << result.err;
    EXPECT_EQ(Text("Quay Side.GIT"), "quay now") << c.what;
    EXPECT_EQ(Text("market.git"), "market now") << c.what;
  }
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
