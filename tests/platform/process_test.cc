#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "support/common/temp_dir.h"

namespace {

TEST(TemporaryDirectory, FollowsTmpdirAndEndsWithSeparator) {
  const char* saved = std::getenv("TMPDIR");
  std::string keep = saved ? saved : "";
  setenv("TMPDIR", "/some/where", 1);
  EXPECT_EQ(platform::TemporaryDirectory(), "/some/where/");
  setenv("TMPDIR", "/some/where/", 1);
  EXPECT_EQ(platform::TemporaryDirectory(), "/some/where/");
  unsetenv("TMPDIR");
  EXPECT_EQ(platform::TemporaryDirectory(), "/tmp/");
  if (saved) setenv("TMPDIR", keep.c_str(), 1);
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
