#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "support/common/temp_dir.h"
#include "support/common/test_system.h"

namespace {

TEST(TemporaryDirectory, FollowsTheUsersVariableAndEndsWithSeparator) {
  TempDir temp;
  const std::string where = temp.Join("some");
  testfs::MakeDirectories(where);
  for (const std::string& given : {where, where + "/"}) {
    testsys::ScopedTemporaryDirectory scoped(given);
    const std::string path = platform::TemporaryDirectory();
    ASSERT_EQ(path.size(), where.size() + 1) << path;
    EXPECT_TRUE(path.back() == '/' || path.back() == '\\') << path;
    EXPECT_TRUE(platform::IsDirectory(path)) << path;
  }
  const std::string fallback = testsys::DefaultTemporaryDirectory();
  if (fallback.empty()) return;
  testsys::ScopedTemporaryDirectory restores_afterwards(where);
  for (const std::string& name : testsys::TemporaryDirectoryVariables()) {
    testsys::UnsetVariable(name);
  }
  EXPECT_EQ(platform::TemporaryDirectory(), fallback);
}

TEST(LivenessToken, HeldWhileAliveAndLeavesNoFile) {
  TempDir temp;
  std::string name = temp.Join("Morvath_1.lock");
  EXPECT_FALSE(platform::LivenessToken::IsHeld(name));
  {
    platform::LivenessToken token;
    ASSERT_TRUE(token.Acquire(name));
    EXPECT_TRUE(platform::LivenessToken::IsHeld(name));
    EXPECT_FALSE(platform::LivenessToken::RemoveStale(name));
    EXPECT_TRUE(platform::PathExists(name));
  }
  EXPECT_FALSE(platform::LivenessToken::IsHeld(name));
  EXPECT_FALSE(platform::PathExists(name));
}

TEST(LivenessToken, StaleTokenOfADeadHolderCanBeRemoved) {
  TempDir temp;
  std::string name = temp.Join("Morvath_2.lock");
  testfs::WriteFile(name, "");  // what a killed process leaves behind
  EXPECT_FALSE(platform::LivenessToken::IsHeld(name));
  EXPECT_TRUE(platform::LivenessToken::RemoveStale(name));
  EXPECT_FALSE(platform::PathExists(name));
}

TEST(LivenessToken, RefusesALinkInPlaceOfItsFile) {
  TempDir temp;
  std::string target = temp.Join("victim");
  testfs::WriteFile(target, "keep");
  std::string name = temp.Join("Morvath_3.lock");
  std::filesystem::create_symlink(target, name);
  platform::LivenessToken token;
  EXPECT_FALSE(token.Acquire(name));
  EXPECT_TRUE(platform::LivenessToken::IsHeld(name));  // not ours to disturb
  EXPECT_EQ(testfs::ReadFile(target).size(), 4u);
}

}  // namespace
