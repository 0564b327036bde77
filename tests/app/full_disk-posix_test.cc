// Also: a backup directory on a read-only file system is named with the
// system's reason before anything is written.
// A disk that fills up during a run: whatever the number of workers, the
// same areas are saved and the same ones fail, with the same log and exit
// status as a run of one area after the other. The module lies on a small
// file system of its own (a tmpfs mounted in a private mount namespace, so
// nothing outside the test's directory is touched); the test is skipped
// where such a namespace cannot be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/app/generated_module.h"
#include "support/app/run_program.h"
#include "support/app/sample_game.h"
#include "support/common/temp_dir.h"

namespace kestrane {

namespace apptest {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::vector<std::uint8_t>>;

ModuleShape SmallDiskShape() {
  ModuleShape shape;
  shape.module_name = "Full Disk PW";
  shape.areas = 24;
  shape.instances = 2400;
  shape.largest_area_instances = 400;
  shape.fields_per_instance = 16;
  shape.templates = 120;
  shape.refreshes = 900;
  return shape;
}

bool CanMountPrivately(const std::string& directory) {
  const std::string probe = directory + "/probe";
  fs::create_directories(probe);
  const ProgramResult result = RunProgram(
      "unshare", {"-rm", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs " + ShellQuote(probe)}, "");
  return result.exit_status == 0;
}

class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CanMountPrivately(dir_.Join("probe"))) GTEST_SKIP() << "no private mount namespace";
    module_ = GenerateModule(dir_.Join("game"), shape_);
    pristine_ = dir_.Join("pristine");
    fs::copy(module_.module_directory, pristine_, fs::copy_options::recursive);
    tmp_ = dir_.Join("tmp");
    fs::create_directories(tmp_);
  }

  struct Outcome {
    ProgramResult result;
    Files files;
  };

  // A run whose module directory is a file system of |bytes| holding a
  // fresh copy of the module; the directory is copied out after the run.
  Outcome RunOnDiskOf(std::uint64_t bytes, const std::string& jobs) {
    const std::string after = dir_.Join("after-" + jobs);
    fs::remove_all(after);
    fs::create_directories(after);
    std::string command =
        "mount -t tmpfs -o size=" + std::to_string(bytes) + " tmpfs " +
        ShellQuote(module_.module_directory) + " && cp -a " + ShellQuote(pristine_ + "/.") + " " +
        ShellQuote(module_.module_directory) + " && " + ShellQuote(KESTRANE_BINARY);
    for (const std::string& argument : FullRefreshArguments(module_, shape_))
      command += " " + ShellQuote(argument);
    command += " -jobs " + jobs + "; status=$?; cp -a " + ShellQuote(module_.module_directory) +
               "/. " + ShellQuote(after) + "; exit $status";
    Outcome outcome{RunProgram("unshare", {"-rm", "sh", "-c", command}, tmp_), {}};
    for (const fs::directory_entry& entry : fs::directory_iterator(after))
      outcome.files[entry.path().filename().string()] = testfs::ReadFile(entry.path().string());
    return outcome;
  }

  TempDir dir_;
  ModuleShape shape_ = SmallDiskShape();
  GeneratedModule module_;
  std::string pristine_;
  std::string tmp_;
};

std::size_t CountLines(const std::string& log, const std::string& start) {
  std::size_t count = 0;
  for (std::size_t at = log.find(start); at != std::string::npos; at = log.find(start, at + 1))
    ++count;
  return count;
}

TEST_F(FullDiskTest, EveryNumberOfWorkersSavesTheAreasThatOneAfterTheOtherSaves) {
  std::uint64_t module_bytes = 0;
  std::vector<std::uint64_t> git_sizes;
  for (const fs::directory_entry& entry : fs::directory_iterator(pristine_)) {
    module_bytes += (entry.file_size() + 4095) / 4096 * 4096;
    if (entry.path().extension() == ".git") git_sizes.push_back(entry.file_size());
  }
  std::sort(git_sizes.begin(), git_sizes.end());
  // Room for the new file of a middling area beside its old one, not for a
  // large one's: one area after the other saves the smaller areas only.
  const std::uint64_t room = git_sizes[git_sizes.size() / 2] + 64 * 1024;
  const std::uint64_t disk = (module_bytes + room + 4095) / 4096 * 4096;

  const Outcome one = RunOnDiskOf(disk, "1");
  const std::size_t failed = CountLines(one.result.output, "WARNING: Failed to write area");
  ASSERT_GT(failed, 0u) << "the disk was large enough for every area";
  ASSERT_LT(failed, git_sizes.size()) << "the disk was too small for any area";
  EXPECT_EQ(one.result.exit_status, 1);
  for (const char* jobs : {"2", "8", "32"}) {
    const Outcome many = RunOnDiskOf(disk, jobs);
    EXPECT_EQ(many.result.exit_status, one.result.exit_status) << "-jobs " << jobs;
    EXPECT_EQ(many.result.output, one.result.output) << "-jobs " << jobs;
    EXPECT_TRUE(many.files == one.files) << "-jobs " << jobs << " saved other areas";
  }
}

TEST(ReadOnlyFileSystem, BackupThereIsRefusedWithTheSystemsReason) {
  TempDir dir;
  if (!CanMountPrivately(dir.Join("probe"))) GTEST_SKIP() << "no private mount namespace";
  WriteSampleGame(dir.Join("game"));
  const std::string read_only = dir.Join("ro");
  fs::create_directories(read_only);
  std::string command =
      "mount -t tmpfs -o ro tmpfs " + ShellQuote(read_only) + " && " + ShellQuote(KESTRANE_BINARY);
  for (const std::string& argument : SampleGameArguments(dir.Join("game")))
    command += " " + ShellQuote(argument);
  command += " -backup " + ShellQuote(read_only + "/backups") + " 2>&1";
  const std::vector<std::uint8_t> before =
      testfs::ReadFile(dir.Join("game/home/Modules/sample/gate.git"));
  const ProgramResult result = RunProgram("unshare", {"-rm", "sh", "-c", command}, "");
  EXPECT_EQ(result.exit_status, 255) << result.output;
  EXPECT_NE(result.output.find("(Read-only file system)"), std::string::npos) << result.output;
  EXPECT_EQ(testfs::ReadFile(dir.Join("game/home/Modules/sample/gate.git")), before);
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
