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

// The resources of an archive in key order.
std::vector<erftest::Entry> Entries(const std::string& archive, int name_width) {
  ErfContainer container(archive,
                         name_width == 16 ? ErfNameWidth::kShort16 : ErfNameWidth::kLong32);
  std::vector<erftest::Entry> entries;
  for (FileIndex i = 0; i < container.GetEncapsulatedFileCount(); ++i) {
    ResRef name{};
    ResType type = 0;
    EXPECT_TRUE(container.GetEncapsulatedFileEntry(i, &name, &type));
    entries.push_back({std::string(name.ref_str, strnlen(name.ref_str, sizeof(name.ref_str))), type,
                       containertest::ExtractByIndex(container, i)});
  }
  return entries;
}

std::string FileName(const erftest::Entry& entry) {
  return entry.name + "." + ResTypeToExtension(entry.type);
}

// The resources of an archive as the files a directory module would hold.
Files Unpack(const std::string& archive, int name_width) {
  Files files;
  for (erftest::Entry& entry : Entries(archive, name_width))
    files[FileName(entry)] = std::move(entry.data);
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

    // Nothing but the .git resources' bytes changed: the archive is the old
    // one, header, strings and key order alike, with the new .git files.
    std::vector<erftest::Entry> expected;
    {
      const std::string aside = archive + ".old";
      testfs::WriteFile(aside, packed);
      expected = Entries(aside, name_width);
      std::remove(aside.c_str());
    }
    for (erftest::Entry& entry : expected)
      if (entry.type == kResTypeGit) entry.data = refreshed.at(FileName(entry));
    const Bytes rewritten = testfs::ReadFile(archive);
    EXPECT_EQ(rewritten, erftest::Encode(expected, apptest::ModuleArchiveOptions(name_width)));

    // Refreshed again, nothing changes: the same bytes.
    const ProcessResult again = Run(with_option);
    EXPECT_EQ(again.status, as_archive.status);
    EXPECT_EQ(testfs::ReadFile(archive), rewritten);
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

std::uint32_t LoadU32(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// An archive whose tables a rewrite could not trust is refused with the ERF
// reader's message before any area is refreshed, and nothing is written:
// not the archive, no temporary file beside it, nothing left in the
// working directory.
TEST_F(WriteArchiveTest, DamagedTablesAreRefusedBeforeAnythingIsWritten) {
  apptest::WriteSampleGame(dir_.path());
  struct Game {
    const char* what;
    int name_width;
    std::string modules;
    const char* module;
    std::vector<std::string> arguments;
  };
  const Game games[] = {
      {"second game", 32, dir_.Join("home/Modules"), apptest::kSampleModule,
       apptest::SampleGameArguments(dir_.path())},
      {"first game", 16, dir_.Join("nwn1/home/Modules"), apptest::kFirstGameSampleModule,
       apptest::FirstGameSampleArguments(dir_.path())},
  };
  for (const Game& game : games) {
    SCOPED_TRACE(game.what);
    const std::string archive = apptest::PackModuleInPlace(
        game.modules + "/" + game.module, apptest::ModuleArchiveOptions(game.name_width));
    const Bytes good = testfs::ReadFile(archive);
    const std::uint32_t strings_at = LoadU32(good, 20);
    const std::uint32_t keys_at = LoadU32(good, 24);
    const std::uint32_t list_at = LoadU32(good, 28);
    struct Case {
      const char* what;
      std::size_t at;
      std::uint32_t value;
      const char* failure;
    };
    const Case cases[] = {
        {"localized strings over the key list", 12, keys_at - strings_at + 8, "ERF tables overlap"},
        {"two resources share bytes", list_at + 8, LoadU32(good, list_at), "ERF resources overlap"},
        // The last resource: module.ifo, the first, is read before the
        // tables are checked, and fails as a GFF file.
        {"a resource's data over the key list", list_at + 8 * (LoadU32(good, 16) - 1), keys_at,
         "ERF resources overlap"},
        {"key list outside the file", 24, 0x7FFFFFF0u, "ReadFile( Key ) failed."},
        {"a resource past the end", list_at + 4, static_cast<std::uint32_t>(good.size()),
         "ERF entry exceeds file size"},
        // The keys past the last run into the resource list, whose bytes
        // are no key of their position.
        {"more entries than fit", 16, 100000, "Key.ResourceID mismatch"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Bytes damaged = good;
      for (int i = 0; i < 4; ++i) damaged[c.at + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
      testfs::WriteFile(archive, damaged);
      std::vector<std::string> arguments = game.arguments;
      arguments.push_back("-writearchive");
      const ProcessResult result = Run(arguments);
      EXPECT_EQ(result.status, 1) << result.out;
      EXPECT_NE(result.out.find(c.failure), std::string::npos) << result.out;
      EXPECT_EQ(result.out.find("Updating instance information"), std::string::npos) << result.out;
      EXPECT_EQ(testfs::ReadFile(archive), damaged);
      EXPECT_EQ(testfs::ListNames(game.modules),
                std::vector<std::string>{std::string(game.module) + ".mod"});
    }
  }
}

}  // namespace

}  // namespace kestrane
