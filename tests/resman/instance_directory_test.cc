// The instance directory: its name and mode, its liveness token,
// the clean-up of directories that dead instances left behind, and safety
// against links and other users' files in a shared temporary directory.
#include "resman/instance_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "resman/resource_manager.h"
#include "support/common/capture_output.h"
#include "support/common/temp_dir.h"
#include "support/resman/game_tree.h"
#include "support/resman/manager_fixture.h"

namespace kestrane {

namespace fs = std::filesystem;

namespace restest {
namespace {

std::string OwnName() { return "Morvath_" + std::to_string(platform::ProcessId()); }

std::string CleanupLine(const std::string& name) {
  return "Cleaning up defunct resource manager instance '" + name + "'...\n";
}

class InstanceDirectoryTest : public ManagerFixture {
 protected:
  std::string Tmp(const std::string& relative) const { return tmp_ + "/" + relative; }
  // The instance directory under test, created on first use.
  InstanceDirectory& Directory() {
    if (!directory_) directory_.emplace(&log_);
    return *directory_;
  }
  void DestroyDirectory() { directory_.reset(); }

  std::optional<InstanceDirectory> directory_;
};

// The manager takes its directory on construction and leaves nothing behind.
TEST_F(InstanceDirectoryTest, IsPrivateNamedByProcessIdAndLeavesNoLitter) {
  const std::string expected = tmp_ + "/" + OwnName() + "/";
  EXPECT_EQ(Manager().GetInstanceDirectory(), expected);
  const fs::path directory(InstanceDirectoryPath());
  ASSERT_TRUE(fs::is_directory(fs::symlink_status(directory)));
  EXPECT_EQ(fs::status(directory).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(testfs::Exists(Tmp(OwnName() + ".lock")));
  EXPECT_TRUE(log_.lines.empty());

  DestroyManager();
  EXPECT_TRUE(testfs::ListNames(tmp_).empty());
}

TEST_F(InstanceDirectoryTest, SameProcessIdLeftoverIsClearedAndReused) {
  testfs::WriteFile(Tmp(OwnName() + "/stale.utc"), "old bytes");
  testfs::MakeDirectories(Tmp(OwnName() + "/empty_sub"));
  testfs::WriteFile(Tmp(OwnName() + "/full_sub/kept.txt"), "kept");

  EXPECT_EQ(testfs::ListNames(Directory().path()), std::vector<std::string>{"full_sub"});
  EXPECT_TRUE(testfs::Exists(Tmp(OwnName() + "/full_sub/kept.txt")));
  EXPECT_TRUE(log_.lines.empty());
}

TEST_F(InstanceDirectoryTest, RemovesDefunctDirectoriesAndLeavesLookAlikes) {
  // Defunct: no token at all, and a token nobody holds.
  testfs::WriteFile(Tmp("Morvath_4000000001/a.utc"), "a");
  testfs::MakeDirectories(Tmp("Morvath_4000000001/empty"));
  testfs::WriteFile(Tmp("Morvath_4000000002/b.git"), "b");
  testfs::WriteFile(Tmp("Morvath_4000000002.lock"), "");
  // Look-alikes that the scan must not touch.
  const std::vector<std::string> look_alikes = {
      "Morvath_4000000003.old/c.utc",  // has an extension
      "morvath_4000000004/d.utc",      // prefix in another case
      "Morvat_4000000005/e.utc",       // another prefix
      "Morvath_4000000006",            // a plain file
  };
  for (const std::string& path : look_alikes) testfs::WriteFile(Tmp(path), "x");

  Directory();
  EXPECT_EQ(log_.lines, (std::vector<std::string>{CleanupLine("Morvath_4000000001"),
                                                  CleanupLine("Morvath_4000000002")}));
  EXPECT_FALSE(testfs::Exists(Tmp("Morvath_4000000001")));
  EXPECT_FALSE(testfs::Exists(Tmp("Morvath_4000000002")));
  EXPECT_FALSE(testfs::Exists(Tmp("Morvath_4000000002.lock")));
  for (const std::string& path : look_alikes) EXPECT_TRUE(testfs::Exists(Tmp(path))) << path;
}

TEST_F(InstanceDirectoryTest, TokenLeftWithoutItsDirectoryIsRemovedSilently) {
  // Killed between taking the token and creating the directory, or between
  // removing the directory and giving up the token.
  testfs::WriteFile(Tmp("Morvath_4000000007.lock"), "");
  // A live process's token, whose directory does not exist yet, stays.
  platform::LivenessToken live;
  ASSERT_TRUE(live.Acquire(Tmp("Morvath_4000000008.lock")));
  testfs::WriteFile(Tmp("Morvath_4000000009.lock.old"), "");  // another name

  Directory();
  EXPECT_TRUE(log_.lines.empty());
  EXPECT_FALSE(testfs::Exists(Tmp("Morvath_4000000007.lock")));
  EXPECT_TRUE(testfs::Exists(Tmp("Morvath_4000000008.lock")));
  EXPECT_TRUE(testfs::Exists(Tmp("Morvath_4000000009.lock.old")));
}

TEST_F(InstanceDirectoryTest, DefunctDirectoryWithFullSubdirectoryStaysAndIsRetried) {
  testfs::WriteFile(Tmp("Morvath_4000000007/file.utc"), "gone");
  testfs::WriteFile(Tmp("Morvath_4000000007/sub/inner.utc"), "stays");

  Directory();
  EXPECT_EQ(log_.lines, std::vector<std::string>{CleanupLine("Morvath_4000000007")});
  EXPECT_EQ(testfs::ListNames(Tmp("Morvath_4000000007")), std::vector<std::string>{"sub"});
  EXPECT_TRUE(testfs::Exists(Tmp("Morvath_4000000007/sub/inner.utc")));

  DestroyDirectory();
  log_.lines.clear();
  Directory();
  EXPECT_EQ(log_.lines, std::vector<std::string>{CleanupLine("Morvath_4000000007")});
}

// The scan removes links, never what they point at.
TEST_F(InstanceDirectoryTest, CleanupNeverFollowsLinks) {
  const std::string victim = temp_.Join("victim");
  testfs::WriteFile(victim + "/precious.txt", "precious");
  testfs::MakeDirectories(Tmp("Morvath_4000000008"));
  fs::create_symlink(victim + "/precious.txt", Tmp("Morvath_4000000008/file_link.utc"));
  fs::create_directory_symlink(victim, Tmp("Morvath_4000000008/dir_link"));
  fs::create_directory_symlink(victim, Tmp("Morvath_4000000009"));

  Directory();
  EXPECT_EQ(log_.lines, std::vector<std::string>{CleanupLine("Morvath_4000000008")});
  EXPECT_FALSE(testfs::Exists(Tmp("Morvath_4000000008")));
  EXPECT_TRUE(fs::is_symlink(Tmp("Morvath_4000000009")));
  EXPECT_EQ(testfs::ListNames(victim), std::vector<std::string>{"precious.txt"});
}

// A link planted where the instance directory would go is not used: the
// directory takes another name of the same form and says so.
TEST_F(InstanceDirectoryTest, PlantedLinkAsInstanceDirectoryIsPassedOver) {
  const std::string victim = temp_.Join("victim");
  testfs::WriteFile(victim + "/precious.txt", "precious");
  fs::create_directory_symlink(victim, Tmp(OwnName()));

  const std::string alternate = "Morvath_" + std::to_string(platform::ProcessId() + 4294967296ULL);
  EXPECT_EQ(Directory().path(), tmp_ + "/" + alternate + "/");
  EXPECT_EQ(log_.lines,
            std::vector<std::string>{"WARNING: Resource manager instance directory '" + tmp_ + "/" +
                                     OwnName() + "/' is not owned by this user; using '" + tmp_ +
                                     "/" + alternate + "/' instead.\n"});
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(Tmp(alternate))));
  EXPECT_EQ(testfs::ListNames(victim), std::vector<std::string>{"precious.txt"});

  DestroyDirectory();
  EXPECT_EQ(testfs::ListNames(tmp_), std::vector<std::string>{OwnName()});
}

// Another user's directory or token under this instance's name (only root
// can make one here).
TEST_F(InstanceDirectoryTest, OtherUsersDirectoryOrTokenIsPassedOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  const std::string alternate = "Morvath_" + std::to_string(platform::ProcessId() + 4294967296ULL);
  for (const std::string& planted : {OwnName(), OwnName() + ".lock"}) {
    SCOPED_TRACE(planted);
    if (planted == OwnName())
      testfs::WriteFile(Tmp(planted + "/theirs.utc"), "theirs");
    else
      testfs::WriteFile(Tmp(planted), "");
    ASSERT_EQ(::chown(Tmp(planted).c_str(), 54321, 54321), 0);

    log_.lines.clear();
    EXPECT_EQ(Directory().path(), tmp_ + "/" + alternate + "/");
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_NE(log_.lines[0].find("is not owned by this user"), std::string::npos);
    DestroyDirectory();
    EXPECT_EQ(testfs::ListNames(tmp_), std::vector<std::string>{planted});
    if (planted == OwnName()) {
      EXPECT_TRUE(testfs::Exists(Tmp(planted + "/theirs.utc")));
    }
    testfs::RemoveTree(Tmp(planted));
  }
}

// Pipes between this test and a child process that holds an instance
// directory of its own.
class ChildProcess {
 public:
  // The child takes an instance directory, puts a file into it, reports
  // that directory, then waits for one command byte: 'q' ends it
  // with an orderly teardown, 'k' ends it at once, as a crash would.
  ChildProcess() {
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(to_child[1]);
      ::close(from_child[0]);
      RunChild(to_child[0], from_child[1]);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    command_ = to_child[1];
    report_ = from_child[0];
    char buffer[512];
    ssize_t got;
    while ((got = ::read(report_, buffer, sizeof(buffer))) > 0) {
      directory_.append(buffer, static_cast<std::size_t>(got));
      if (directory_.back() == '\n') break;
    }
    if (!directory_.empty()) directory_.pop_back();
  }
  ~ChildProcess() {
    if (pid_ > 0) Finish('k');
  }

  const std::string& directory() const { return directory_; }
  // Sends the command and returns the child's exit status.
  int Finish(char command) {
    (void)!::write(command_, &command, 1);
    int status = -1;
    ::waitpid(pid_, &status, 0);
    ::close(command_);
    ::close(report_);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  [[noreturn]] static void RunChild(int command, int report) {
    CaptureOutput log;
    auto* instance = new InstanceDirectory(&log);
    const std::string directory = instance->path();
    testfs::WriteFile(directory + "child.utc", "child");
    const std::string line = directory + "\n";
    (void)!::write(report, line.data(), line.size());
    char what = 0;
    (void)!::read(command, &what, 1);
    if (what != 'q') ::_exit(0);
    // Its own file must still be there after the parent's instance started.
    const int status = testfs::Exists(directory + "child.utc") ? 0 : 3;
    ::unlink((directory + "child.utc").c_str());
    delete instance;
    ::_exit(status);
  }

  pid_t pid_ = -1;
  int command_ = -1;
  int report_ = -1;
  std::string directory_;
};

TEST_F(InstanceDirectoryTest, TwoProcessesLeaveEachOthersDirectoriesAlone) {
  // This process first: the child's start-up scan must leave it alone.
  const std::string own_file = Directory().path() + "parent.utc";
  testfs::WriteFile(own_file, "parent");
  ChildProcess child;
  ASSERT_FALSE(child.directory().empty());
  ASSERT_NE(child.directory(), Directory().path());
  EXPECT_TRUE(testfs::Exists(own_file));

  // Then a fresh instance here, whose scan must leave the child's alone.
  DestroyDirectory();
  Directory();
  EXPECT_TRUE(log_.lines.empty());
  EXPECT_TRUE(testfs::Exists(child.directory() + "child.utc"));

  EXPECT_EQ(child.Finish('q'), 0);
  EXPECT_FALSE(testfs::Exists(child.directory()));
  DestroyDirectory();
  EXPECT_TRUE(testfs::ListNames(tmp_).empty());
}

TEST_F(InstanceDirectoryTest, DirectoryOfACrashedProcessIsCleanedUpByTheNext) {
  std::string directory;
  {
    ChildProcess child;
    directory = child.directory();
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(child.Finish('k'), 0);
  }
  ASSERT_TRUE(testfs::Exists(directory + "child.utc"));
  const std::string name = fs::path(directory).parent_path().filename().string();

  Directory();
  EXPECT_EQ(log_.lines, std::vector<std::string>{CleanupLine(name)});
  EXPECT_FALSE(testfs::Exists(directory));
  EXPECT_FALSE(testfs::Exists(tmp_ + "/" + name + ".lock"));
}

}  // namespace
}  // namespace restest

}  // namespace kestrane
