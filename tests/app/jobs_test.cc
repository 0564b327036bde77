// -jobs: areas refreshed side by side give the log, the files and the exit
// status of a run that refreshes one area after the other, also when an area
// fails or cannot be saved. Runs of the built tool on a generated module.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/app/generated_module.h"
#include "support/app/log_lines.h"
#include "support/app/run_program.h"
#include "support/common/temp_dir.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::vector<std::uint8_t>>;

ModuleShape TestShape() {
  ModuleShape shape;
  shape.module_name = "Jobs Test PW";
  shape.areas = 40;
  shape.instances = 4000;
  shape.largest_area_instances = 500;
  shape.fields_per_instance = 16;
  shape.templates = 300;
  shape.refreshes = 1500;
  return shape;
}

class JobsTest : public ::testing::Test {
 protected:
  JobsTest() : shape_(TestShape()), tmp_(dir_.Join("tmp")) {
    module_ = GenerateModule(dir_.Join("game"), shape_);
    testfs::MakeDirectories(tmp_);
    pristine_ = dir_.Join("pristine");
    fs::copy(module_.module_directory, pristine_, fs::copy_options::recursive);
  }

  // Every file of the module directory, by name.
  Files ModuleFiles() const {
    Files files;
    for (const fs::directory_entry& entry : fs::directory_iterator(module_.module_directory)) {
      files[entry.path().filename().string()] = testfs::ReadFile(entry.path().string());
    }
    return files;
  }

  struct Outcome {
    ProgramResult result;
    Files files;
  };

  // A run on a fresh copy of the module, damaged by |damage| first.
  Outcome RunWith(const std::string& jobs, const std::function<void()>& damage) {
    testfs::RemoveTree(module_.module_directory);  // a damage may have made a file read-only
    fs::copy(pristine_, module_.module_directory, fs::copy_options::recursive);
    damage();
    std::vector<std::string> arguments = FullRefreshArguments(module_, shape_);
    arguments.insert(arguments.end(), {"-jobs", jobs});
    Outcome outcome{RunProgram(KESTRANE_BINARY, arguments, tmp_), ModuleFiles()};
    EXPECT_EQ(testfs::ListNames(tmp_), std::vector<std::string>{}) << "-jobs " << jobs;
    return outcome;
  }

  std::string AreaFileName(std::size_t area) const {
    return fs::path(module_.git_files[area]).filename().string();
  }

  TempDir dir_;
  ModuleShape shape_;
  GeneratedModule module_;
  std::string tmp_;
  std::string pristine_;
};

TEST_F(JobsTest, AnyNumberOfWorkersLogsWritesAndEndsAsOneAfterTheOther) {
  const std::vector<std::uint8_t> not_gff(120, 'x');
  struct Case {
    const char* description;
    std::function<void()> damage;
    int exit_status;
    const char* last_line;
  };
  const Case cases[] = {
      {"every area refreshed", [] {}, 0, kFinishedLine},
      {"an area in the middle that is no GFF file ends the run there",
       [&] { testfs::WriteFile(module_.git_files[17], not_gff); }, 1,
       "ERROR: Exception 'Unrecognized GFF version.'.\n"},
      {"an area whose file may not be written is warned about and the run goes on",
       [&] { ::chmod(module_.git_files[9].c_str(), 0444); }, 1, kFinishedLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    const Outcome sequential = RunWith("1", c.damage);
    EXPECT_EQ(sequential.result.exit_status, c.exit_status);
    const std::string& log = sequential.result.output;
    ASSERT_GE(log.size(), std::string(c.last_line).size());
    EXPECT_EQ(log.substr(log.size() - std::string(c.last_line).size()), c.last_line);
    for (const char* jobs : {"2", "7", "32"}) {
      const Outcome side_by_side = RunWith(jobs, c.damage);
      EXPECT_EQ(side_by_side.result.exit_status, sequential.result.exit_status) << jobs;
      EXPECT_EQ(side_by_side.result.output, sequential.result.output) << jobs;
      EXPECT_TRUE(side_by_side.files == sequential.files)
          << "-jobs " << jobs << " wrote other bytes";
    }
  }

  // The failing area and every area after it keep their old files; the ones
  // before it were rewritten.
  const Outcome failed = RunWith("7", [&] { testfs::WriteFile(module_.git_files[17], not_gff); });
  for (std::size_t area = 0; area < module_.git_files.size(); ++area) {
    const std::vector<std::uint8_t> before = testfs::ReadFile(pristine_ + "/" + AreaFileName(area));
    if (area < 17) {
      EXPECT_NE(failed.files.at(AreaFileName(area)), before) << AreaFileName(area);
    } else if (area > 17) {
      EXPECT_EQ(failed.files.at(AreaFileName(area)), before) << AreaFileName(area);
    }
  }
}

}  // namespace
}  // namespace apptest
