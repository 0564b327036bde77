// -jobs: areas refreshed side by side give the log, the files and the exit
// status of a run that refreshes one area after the other, also when an area
// fails or cannot be saved. Runs of the built tool on a generated module.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "containers/erf_container.h"
#include "support/app/area_fixtures.h"
#include "support/app/end_to_end_fixture.h"
#include "support/app/generated_module.h"
#include "support/app/log_lines.h"
#include "support/app/module_archive.h"
#include "support/app/run_program.h"
#include "support/common/temp_dir.h"
#include "support/containers/container_reads.h"

namespace kestrane {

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

// Areas of the list that lead to one .git file: an area listed twice (in
// another letter case too) and, where the system makes links, an area whose
// .git is a link to another's. Run one after the other, each reads what the
// one before it wrote.
class SharedAreaFileTest : public EndToEndTest {
 protected:
  struct Outcome {
    ProgramResult result;
    std::vector<std::uint8_t> later_git;  // the file the later area wrote
  };

  // |archived|: the module packed as an archive and written back into with
  // -writearchive.
  Outcome RunOn(const std::vector<std::string>& area_list, bool link, const std::string& jobs,
                bool archived = false) {
    testfs::RemoveTree(ModuleDirectory());
    std::remove((ModuleDirectory() + ".mod").c_str());
    // Its Tag twice: a refresh replaces the first and appends the template's,
    // so a second refresh of the same file gives other bytes than the first.
    const gfftest::Struct git = AreaGit(
        {{"Creature List",
          {Instance("t", {gfftest::ExoString("Tag", "A"), gfftest::ExoString("Tag", "B")})}}});
    gfftest::Struct template_root;
    template_root.fields.push_back(gfftest::ExoString("Tag", "T"));
    std::vector<restest::File> files = AreaFiles("a1", "Shared", "SHARED", git);
    files.push_back(GffFile("t.utc", template_root, "UTC "));
    for (int i = 1; i <= 6; ++i) {
      const std::string name = "f" + std::to_string(i);
      for (restest::File& file : AreaFiles(name, "Filler " + name, "F" + name, git)) {
        files.push_back(std::move(file));
      }
    }
    for (restest::File& file : AreaFiles("l1", "Linked", "LINKED", git)) {
      if (!link || file.name != "l1.git") files.push_back(std::move(file));
    }
    AddModule({"Shared Files", "", {}, area_list}, files);
    if (link) {
      std::error_code error;
      fs::create_symlink("a1.git", ModuleFile("l1.git"), error);
      if (error) return {};
    }
    if (archived) {
      const std::string archive = PackModuleInPlace(ModuleDirectory(), ModuleArchiveOptions(32));
      Outcome outcome{Run(Arguments({"t"}, {"creature"}, {"-jobs", jobs, "-writearchive"})), {}};
      ErfContainer container(archive, ErfNameWidth::kLong32);
      for (FileIndex i = 0; i < container.GetEncapsulatedFileCount(); ++i) {
        ResRef name{};
        ResType type = 0;
        if (container.GetEncapsulatedFileEntry(i, &name, &type) && type == 2023 &&
            std::string(name.ref_str) == "a1")
          outcome.later_git = containertest::ExtractByIndex(container, i);
      }
      return outcome;
    }
    Outcome outcome{Run(Arguments({"t"}, {"creature"}, {"-jobs", jobs})), {}};
    // The link itself is replaced by the later area's new file.
    outcome.later_git = testfs::ReadFile(ModuleFile(link ? "l1.git" : "a1.git"));
    return outcome;
  }
};

TEST_F(SharedAreaFileTest, LaterAreaReadsWhatTheEarlierOneWroteWithAnyNumberOfWorkers) {
  const std::vector<std::string> once = {"a1", "f1", "f2", "f3", "f4", "f5", "f6"};
  const std::vector<std::string> twice = {"a1", "f1", "f2", "A1", "f3", "f4", "f5", "f6"};
  const std::vector<std::string> linked = {"a1", "f1", "f2", "l1", "f3", "f4", "f5", "f6"};
  const Outcome single = RunOn(once, false, "1");
  struct Case {
    const char* description;
    const std::vector<std::string>& areas;
    bool link;
  };
  const Case cases[] = {{"an area listed twice", twice, false},
                        {"an area whose .git is a link to another's", linked, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    const Outcome sequential = RunOn(c.areas, c.link, "1");
    if (sequential.later_git.empty()) {
      std::cout << "[  SKIPPED ] links cannot be made here\n";
      continue;
    }
    EXPECT_EQ(sequential.result.exit_status, 0);
    EXPECT_NE(sequential.later_git, single.later_git) << "the file was refreshed only once";
    for (const char* jobs : {"3", "16"}) {
      for (int round = 0; round < 3; ++round) {
        const Outcome side_by_side = RunOn(c.areas, c.link, jobs);
        EXPECT_EQ(side_by_side.result.exit_status, sequential.result.exit_status) << jobs;
        EXPECT_EQ(side_by_side.result.output, sequential.result.output) << jobs;
        EXPECT_TRUE(side_by_side.later_git == sequential.later_git)
            << "-jobs " << jobs << " refreshed the later area from the file as it was before";
      }
    }
  }
}

// The same module kept as an archive: the later listing of an area reads
// what the earlier one wrote, as from the module directory.
TEST_F(SharedAreaFileTest, InAnArchiveTheLaterListingReadsWhatTheEarlierOneWrote) {
  const std::vector<std::string> twice = {"a1", "f1", "f2", "A1", "f3", "f4", "f5", "f6"};
  const Outcome directory = RunOn(twice, false, "1");
  ASSERT_EQ(directory.result.exit_status, 0);
  for (const char* jobs : {"1", "3", "16"}) {
    SCOPED_TRACE(std::string("-jobs ") + jobs);
    const Outcome archived = RunOn(twice, false, jobs, true);
    EXPECT_EQ(archived.result.exit_status, 0);
    EXPECT_EQ(archived.result.output, directory.result.output);
    EXPECT_TRUE(archived.later_git == directory.later_git)
        << "the later listing was refreshed from the archive as it was before";
  }
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
