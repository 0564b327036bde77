// The sample game's module kept as a JSON source tree refreshes as the
// module directory does: the same log and exit status, its areas rewritten
// as JSON, a template kept in binary form in the tree used as it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/app/sample_game.h"
#include "support/common/run_process.h"
#include "support/common/temp_dir.h"
#include "support/common/test_system.h"

namespace kestrane {

namespace apptest {
namespace {

std::string ReadText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = testfs::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

ProcessResult RunTool(const std::vector<std::string>& args, const std::string& tmp) {
  std::vector<std::string> command = {KESTRANE_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  return RunProcess(command, testsys::TemporaryDirectoryEnvironment(tmp));
}

TEST(SampleJsonTree, RefreshesWithTheLogOfTheModuleDirectory) {
  TempDir dir;
  const std::string tmp = dir.Join("tmp");
  testfs::MakeDirectories(tmp);
  WriteSampleGame(dir.Join("game"));
  const std::string gate = dir.Join("game/jsontree/src/git/gate.git.json");
  const std::string before = ReadText(gate);

  const ProcessResult directory = RunTool(SampleGameArguments(dir.Join("game")), tmp);
  const ProcessResult tree = RunTool(SampleJsonTreeArguments(dir.Join("game")), tmp);
  EXPECT_EQ(directory.status, 0) << directory.err;
  EXPECT_EQ(tree.status, directory.status) << tree.err;
  EXPECT_EQ(tree.out, directory.out);
  EXPECT_NE(tree.out.find("(template merchant01.utm)"), std::string::npos) << tree.out;
  const std::string after = ReadText(gate);
  EXPECT_NE(after, before) << "the area was not rewritten";
  EXPECT_NE(after.find("\"__data_type\": \"GIT \""), std::string::npos) << after;
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
