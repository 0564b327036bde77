// -writearchive: a module kept as an archive gets its refreshed areas
// written back into it, with every other resource byte for byte, and only
// when every area was refreshed and saved.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "containers/erf_container.h"
#include "platform/directory_lock.h"
#include "support/app/generated_module.h"
#include "support/app/module_archive.h"
#include "support/app/sample_game.h"
#include "support/common/run_process.h"
#include "support/common/temp_dir.h"
#include "support/containers/container_reads.h"
#include "support/containers/erf_encoder.h"

namespace kestrane {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, Bytes>;

constexpr char kArchiveRewritten[] = "  module archive rewritten: ";

// The files of a directory (no folders below it), by name.
Files ReadDirectory(const std::string& directory) {
  Files files;
  for (const std::string& name : testfs::ListNames(directory))
    files[name] = testfs::ReadFile(directory + "/" + name);
  return files;
}

// The resources of an archive as the files a directory module would hold.
Files Unpack(const std::string& archive, int name_width) {
  ErfContainer container(archive,
                         name_width == 16 ? ErfNameWidth::kShort16 : ErfNameWidth::kLong32);
  Files files;
  for (FileIndex i = 0; i < container.GetEncapsulatedFileCount(); ++i) {
    ResRef name{};
    ResType type = 0;
    EXPECT_TRUE(container.GetEncapsulatedFileEntry(i, &name, &type));
    files[std::string(name.ref_str, strnlen(name.ref_str, sizeof(name.ref_str))) + "." +
          ResTypeToExtension(type)] = containertest::ExtractByIndex(container, i);
  }
  return files;
}

void WriteDirectory(const std::string& directory, const Files& files) {
  testfs::RemoveTree(directory);
  testfs::MakeDirectories(directory);
  for (const auto& [name, data] : files) testfs::WriteFile(directory + "/" + name, data);
}

class WriteArchiveTest : public testing::Test {
 protected:
  WriteArchiveTest() : tmp_(dir_.Join("tmp")) { testfs::MakeDirectories(tmp_); }

  ProcessResult Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KESTRANE_BINARY);
    ProcessResult result = RunProcess(arguments, {"TMPDIR=" + tmp_});
    EXPECT_EQ(testfs::ListNames(tmp_), std::vector<std::string>{})
        << "the run left files in its temporary directory";
    return result;
  }

  // Refreshes the module in directory form, made of the archive's resources,
  // and in archive form with -writearchive: the same log, status and files.
  void ExpectSameAsDirectoryRun(const std::string& archive, int name_width,
                                const std::vector<std::string>& arguments) {
    const std::string directory = archive.substr(0, archive.size() - 4);
    const Bytes packed = testfs::ReadFile(archive);
    WriteDirectory(directory, Unpack(archive, name_width));
    testfs::WriteFile(archive + ".aside", packed);
    std::remove(archive.c_str());
    const ProcessResult as_directory = Run(arguments);
    const Files refreshed = ReadDirectory(directory);
    testfs::RemoveTree(directory);
    std::rename((archive + ".aside").c_str(), archive.c_str());

    std::vector<std::string> with_option = arguments;
    with_option.push_back("-writearchive");
    const ProcessResult as_archive = Run(with_option);
    EXPECT_EQ(as_archive.status, as_directory.status);
    EXPECT_EQ(as_archive.out, as_directory.out);
    EXPECT_NE(as_archive.err.find(kArchiveRewritten + archive + "\n"), std::string::npos)
        << as_archive.err;
    EXPECT_EQ(Unpack(archive, name_width), refreshed);
    EXPECT_NE(testfs::ReadFile(archive), packed) << "the refresh changed areas";
  }

  TempDir dir_;
  std::string tmp_;
};

TEST_F(WriteArchiveTest, BothGamesArchivesGiveWhatTheirDirectoriesGive) {
  struct Case {
    const char* what;
    int name_width;
    std::string module_directory;
    std::vector<std::string> arguments;
  };
  apptest::WriteSampleGame(dir_.path());
  const std::vector<Case> cases = {
      {"second game", 32, dir_.Join("home/Modules/") + apptest::kSampleModule,
       apptest::SampleGameArguments(dir_.path())},
      {"first game", 16, dir_.Join("nwn1/home/Modules/") + apptest::kFirstGameSampleModule,
       apptest::FirstGameSampleArguments(dir_.path())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string archive =
        apptest::PackModuleInPlace(c.module_directory, apptest::ModuleArchiveOptions(c.name_width));
    const Bytes packed = testfs::ReadFile(archive);
    // Workers side by side, and one worker whose files are written in turn.
    for (const char* jobs : {"", "1"}) {
      SCOPED_TRACE(*jobs != 0 ? "-jobs 1" : "all workers");
      std::vector<std::string> arguments = c.arguments;
      if (*jobs != 0) arguments.insert(arguments.end(), {"-jobs", jobs});
      testfs::WriteFile(archive, packed);
      ExpectSameAsDirectoryRun(archive, c.name_width, arguments);
    }
  }
}

TEST_F(WriteArchiveTest, AGeneratedModuleOfManyAreasComesBackWithOnlyItsAreasChanged) {
  apptest::ModuleShape shape;
  shape.module_name = "Sword Coast PW";
  shape.areas = 60;
  shape.instances = 3000;
  shape.largest_area_instances = 400;
  shape.templates = 40;
  shape.refreshes = 1500;
  const apptest::GeneratedModule module = apptest::GenerateModule(dir_.path(), shape);
  const std::string archive =
      apptest::PackModuleInPlace(module.module_directory, apptest::ModuleArchiveOptions(32));
  ExpectSameAsDirectoryRun(archive, 32, apptest::FullRefreshArguments(module, shape));
}

}  // namespace

}  // namespace kestrane
