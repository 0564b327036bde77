// Game directories whose names are not ASCII (a user's documents folder in
// another language, an accented user name in the temporary directory): the
// tool finds everything there and gives the log and the files it gives on a
// plain path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/app/run_program.h"
#include "support/app/sample_game.h"
#include "support/common/temp_dir.h"

namespace kestrane {

namespace {

using apptest::ProgramResult;

TEST(NonAsciiPaths, SampleGameRunsAsOnAPlainPath) {
  TempDir dir;
  const std::string plain = dir.Join("plain");
  // "Spiel José 日本 ß": Latin-1 letters, a CJK name beyond any one code page.
  const std::string named = dir.Join("Spiel Jos\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xc3\x9f");
  const std::string plain_tmp = dir.Join("tmp");
  const std::string named_tmp = dir.Join("tmp \xc3\x98ystein");
  testfs::MakeDirectories(plain_tmp);
  testfs::MakeDirectories(named_tmp);
  apptest::WriteSampleGame(plain);
  apptest::WriteSampleGame(named);

  const ProgramResult expected =
      apptest::RunProgram(KESTRANE_BINARY, apptest::SampleGameArguments(plain), plain_tmp);
  const ProgramResult result =
      apptest::RunProgram(KESTRANE_BINARY, apptest::SampleGameArguments(named), named_tmp);
  EXPECT_EQ(result.exit_status, 0);
  ASSERT_NE(expected.output.find("Finished processing module."), std::string::npos);
  EXPECT_EQ(result.output, expected.output);
  const std::string module = "/home/Modules/" + std::string(apptest::kSampleModule);
  const std::vector<std::string> names = testfs::ListNames(plain + module);
  EXPECT_EQ(testfs::ListNames(named + module), names);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(testfs::ReadFile(named + module + "/" + name),
              testfs::ReadFile(plain + module + "/" + name));
  }
  // The working directory went away again.
  EXPECT_EQ(testfs::ListNames(named_tmp), std::vector<std::string>{});
}

}  // namespace

}  // namespace kestrane
