#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "support/common/run_process.h"
#include "support/common/temp_dir.h"
#include "support/common/test_system.h"

namespace kestrane {

namespace {

TEST(TemporaryDirectory, FollowsTheUsersVariableAndEndsWithSeparator) {
  TempDir temp;
  const std::string where = temp.Join("some");
  testfs::MakeDirectories(where);
  // With and without a separator at the end, the result has to be one character longer than the
  // bare path: one is added when missing and not doubled when present.
  for (const std::string& given : {where, where + "/"}) {
    testsys::ScopedTemporaryDirectory scoped(given);
    const std::string path = platform::TemporaryDirectory();
    ASSERT_EQ(path.size(), where.size() + 1) << path;
    EXPECT_TRUE(path.back() == '/' || path.back() == '\\') << path;
    EXPECT_TRUE(platform::IsDirectory(path)) << path;
  }
  const std::string fallback = testsys::DefaultTemporaryDirectory();
  if (fallback.empty()) return;
  // This has to come before the loop: set afterwards, it would name a directory again and the
  // fallback would not be reached.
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
    // RemoveStale refuses while the holder lives, and the file stays where it is.
    EXPECT_FALSE(platform::LivenessToken::RemoveStale(name));
    EXPECT_TRUE(platform::PathExists(name));
  }
  EXPECT_FALSE(platform::LivenessToken::IsHeld(name));
  EXPECT_FALSE(platform::PathExists(name));
}

TEST(LivenessToken, StaleTokenOfADeadHolderCanBeRemoved) {
  TempDir temp;
  std::string name = temp.Join("Morvath_2.lock");
  // The file alone does not make a token held, so an empty one without a holder counts as free.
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
  // Following the link would make a token of a file that belongs to someone else.
  EXPECT_FALSE(token.Acquire(name));
  EXPECT_TRUE(platform::LivenessToken::IsHeld(name));  // not ours to disturb
  EXPECT_EQ(testfs::ReadFile(target).size(), 4u);
}

// What the token tests below ask of another process: "check" answers with
// its exit status whether the token is held (1) or not (0); "remove-stale"
// removes it as a starting run removes a dead run's token (0 when it went);
// "take-and-die"
// takes it and ends without giving it up, as a crash would. Run only when a
// test starts this program for it.
TEST(LivenessTokenHelper, DISABLED_ActInAnotherProcess) {
  const char* task = std::getenv("KESTRANE_TOKEN_TASK");
  const char* name = std::getenv("KESTRANE_TOKEN_NAME");
  if (task == nullptr || name == nullptr) GTEST_SKIP() << "started only by another test";
  const std::string what = task;
  if (what == "check") {
    const bool held = platform::LivenessToken::IsHeld(name);
    std::fflush(nullptr);
    std::_Exit(held ? 1 : 0);
  }
  if (what == "remove-stale") {
    const bool removed = platform::LivenessToken::RemoveStale(name);
    std::fflush(nullptr);
    std::_Exit(removed ? 0 : 1);
  }
  auto* token = new platform::LivenessToken;  // never released
  const bool taken = token->Acquire(name);
  std::fflush(nullptr);
  std::_Exit(taken ? 0 : 5);
}

int InAnotherProcess(const std::string& task, const std::string& name) {
  // The helper's DISABLED_ prefix keeps it out of ordinary runs, so the child needs the flag to
  // run it and the filter to run nothing else.
  return RunProcess({testsys::ThisProgram(), "--gtest_also_run_disabled_tests",
                     "--gtest_filter=LivenessTokenHelper.DISABLED_ActInAnotherProcess"},
                    {"KESTRANE_TOKEN_TASK=" + task, "KESTRANE_TOKEN_NAME=" + name})
      .status;
}

TEST(LivenessToken, OtherProcessesSeeItHeldUntilItsHolderEnds) {
  TempDir temp;
  const std::string name = temp.Join("Morvath_7.lock");
  {
    platform::LivenessToken token;
    ASSERT_TRUE(token.Acquire(name));
    EXPECT_EQ(InAnotherProcess("check", name), 1) << "held here: held there";
  }
  EXPECT_EQ(InAnotherProcess("check", name), 0) << "given up here: free there";
  // A holder that ends without giving the token up loses it all the same.
  ASSERT_EQ(InAnotherProcess("take-and-die", name), 0);
  // The file is still there after the holder's sudden end, but nobody holds it; RemoveStale then
  // succeeds where it refused a living holder.
  EXPECT_FALSE(platform::LivenessToken::IsHeld(name));
  EXPECT_TRUE(platform::LivenessToken::RemoveStale(name));
  EXPECT_FALSE(platform::PathExists(name));
}

// A second run that starts while the first is taking its token may find the
// token's file made but not yet held, judge it stale and remove it. The first
// run must still end up holding a token under the name, or a third run would
// take its live working directory for a dead one.
TEST(LivenessToken, TakenAfterAnotherRunRemovedItInTheWindowBeforeTheLock) {
  TempDir temp;
  const std::string name = temp.Join("Morvath_8.lock");
  int removals = 0;
  platform::LivenessToken token;
  ASSERT_TRUE(token.Acquire(name, [&] {
    // Where the file is held from its creation on, the removal fails.
    if (removals++ == 0) InAnotherProcess("remove-stale", name);
  }));
  EXPECT_GE(removals, 1);
  EXPECT_TRUE(platform::PathExists(name));
  EXPECT_EQ(InAnotherProcess("check", name), 1) << "a third run must see it held";
  EXPECT_EQ(InAnotherProcess("remove-stale", name), 1);
  token.Release();
  EXPECT_FALSE(platform::PathExists(name));
}

}  // namespace

}  // namespace kestrane
