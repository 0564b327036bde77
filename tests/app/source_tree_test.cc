// -sourcetree: a module kept as a JSON source tree, one file per resource
// sorted into folders by type, refreshed by the built tool. It gives the log
// of the same module in directory form, saves the same values, and leaves
// every byte outside the refreshed values as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gff/gff_json_bytes.h"
#include "gff/gff_json_document.h"
#include "gff/gff_json_reader.h"
#include "gff/gff_reader.h"
#include "platform/directory.h"
#include "platform/directory_lock.h"
#include "support/app/generated_module.h"
#include "support/app/run_program.h"
#include "support/common/ascii_lower.h"
#include "support/common/run_process.h"
#include "support/common/temp_dir.h"
#include "support/common/test_system.h"
#include "support/gff/gff_encoder.h"
#include "support/gff/gff_json_encoder.h"
#include "support/resman/game_tree.h"

namespace kestrane {
namespace apptest {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::vector<std::uint8_t>>;

// Every file below |root|, by path relative to it.
Files TreeFiles(const std::string& root) {
  Files files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).string()] = testfs::ReadFile(entry.path().string());
    }
  }
  return files;
}

ModuleShape TreeShape() {
  ModuleShape shape;
  shape.module_name = "Source Tree PW";
  shape.areas = 14;
  shape.instances = 700;
  shape.largest_area_instances = 150;
  shape.fields_per_instance = 16;
  shape.templates = 60;
  shape.refreshes = 350;
  return shape;
}

class SourceTreeTest : public ::testing::Test {
 protected:
  SourceTreeTest() : shape_(TreeShape()), tmp_(dir_.Join("tmp")), tree_(dir_.Join("Module Src")) {
    module_ = GenerateModule(dir_.Join("game"), shape_);
    testfs::MakeDirectories(tmp_);
    MakeTree();
  }

  // The module directory as a builder's tree: GFF files as JSON under
  // src/<ext>/ (every third one with raw Windows-1252 bytes, floats printed
  // several ways), one template left in binary form, the rest as they are.
  void MakeTree() {
    int gff_files = 0;
    bool binary_template_left = false;
    for (const fs::directory_entry& entry : fs::directory_iterator(module_.module_directory)) {
      const std::string name = entry.path().filename().string();
      const std::string extension = testtext::AsciiLower(entry.path().extension().string());
      const std::vector<std::uint8_t> bytes = testfs::ReadFile(entry.path().string());
      const std::string folder = tree_ + "/src/" + (extension.empty() ? "x" : extension.substr(1));
      testfs::MakeDirectories(folder);
      if (!gfftest::IsBinaryGff(bytes) || (extension == ".utc" && !binary_template_left)) {
        binary_template_left = binary_template_left || extension == ".utc";
        testfs::WriteFile(folder + "/" + name, bytes);
        continue;
      }
      gfftest::JsonStyle style;
      style.raw_bytes = ++gff_files % 3 == 0;
      style.mixed_floats = true;
      testfs::WriteFile(folder + "/" + name + ".json", gfftest::GffToJson(bytes, style));
    }
  }

  std::vector<std::string> TreeArguments(std::vector<std::string> arguments) const {
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
      if (arguments[i] == "-module") {
        arguments[i] = "-sourcetree";
        arguments[i + 1] = tree_;
      }
    }
    return arguments;
  }

  ProgramResult Run(const std::vector<std::string>& arguments) {
    ProgramResult result = RunProgram(KESTRANE_BINARY, arguments, tmp_);
    EXPECT_EQ(testfs::ListNames(tmp_), std::vector<std::string>{});
    return result;
  }

  std::string TreeAreaFile(const std::string& git_file) const {
    const std::string name = fs::path(git_file).filename().string();
    return tree_ + "/src/" +
           testtext::AsciiLower(fs::path(git_file).extension().string()).substr(1) + "/" + name +
           ".json";
  }

  ModuleShape shape_;
  TempDir dir_;
  GeneratedModule module_;
  std::string tmp_;
  std::string tree_;
};

GffJsonDocument BinaryDocument(const std::string& path) {
  GffReader reader(path, nullptr);
  return GffJsonFromReader(reader);
}

// The texts after "value": of the instances' positions in |text|, each with
// its count: fields that no template has.
std::map<std::string, int> FloatTexts(const std::string& text) {
  std::map<std::string, int> texts;
  const std::string type = "\"type\": \"float\",";
  for (std::size_t at = text.find(type); at != std::string::npos; at = text.find(type, at + 1)) {
    const std::size_t key_line = text.rfind('\n', text.rfind('\n', at) - 1);
    const std::string key = text.substr(key_line, text.find(':', key_line) - key_line);
    if (key.find("Position") == std::string::npos && key.find("Orientation") == std::string::npos) {
      continue;
    }
    const std::size_t value = text.find("\"value\": ", at);
    const std::size_t end = text.find_first_of("\n,}", value + 9);
    ++texts[text.substr(value + 9, end - value - 9)];
  }
  return texts;
}

TEST_F(SourceTreeTest, GivesTheDirectoryModulesLogAndValues) {
  const Files before = TreeFiles(tree_);
  const std::vector<std::string> arguments = FullRefreshArguments(module_, shape_);
  const ProgramResult from_tree = Run(TreeArguments(arguments));
  const ProgramResult from_directory = Run(arguments);
  EXPECT_EQ(from_tree.exit_status, 0);
  EXPECT_EQ(from_tree.exit_status, from_directory.exit_status);
  EXPECT_EQ(from_tree.output, from_directory.output);
  EXPECT_NE(from_tree.output.find("Refreshing template data"), std::string::npos);

  const Files after = TreeFiles(tree_);
  int rewritten = 0;
  std::size_t positions = 0;
  for (const std::string& git_file : module_.git_files) {
    const std::string tree_file = TreeAreaFile(git_file);
    const std::vector<std::uint8_t> bytes = testfs::ReadFile(tree_file);
    const std::string text(bytes.begin(), bytes.end());
    const GffJsonDocument saved = ReadGffJson(text);
    EXPECT_TRUE(GffJsonStructsEqual(saved.root, BinaryDocument(git_file).root)) << tree_file;
    const std::string relative = fs::relative(tree_file, tree_).string();
    const std::vector<std::uint8_t>& old_bytes = before.at(relative);
    if (old_bytes == bytes) continue;
    ++rewritten;
    // Floats that the refresh did not copy keep their text: none is lost.
    const std::map<std::string, int> old_floats =
        FloatTexts(std::string(old_bytes.begin(), old_bytes.end()));
    const std::map<std::string, int> new_floats = FloatTexts(text);
    positions += old_floats.size();
    for (const auto& [float_text, count] : old_floats) {
      auto it = new_floats.find(float_text);
      EXPECT_TRUE(it != new_floats.end() && it->second >= count)
          << tree_file << ": " << float_text << " was printed anew";
    }
  }
  EXPECT_GT(rewritten, 0);
  EXPECT_GT(positions, 100u);
  // Nothing but the area files changed.
  for (const auto& [relative, bytes] : before) {
    if (relative.find(".git.json") != std::string::npos ||
        relative.find(".GIT.json") != std::string::npos) {
      continue;
    }
    EXPECT_EQ(after.at(relative), bytes) << relative;
  }
  EXPECT_EQ(after.size(), before.size());
}

TEST_F(SourceTreeTest, NothingRefreshedLeavesEveryFileByteForByte) {
  const Files before = TreeFiles(tree_);
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"-onlychanged"},
        std::vector<std::string>{"-dryrun"}}) {
    std::vector<std::string> arguments = {"-sourcetree", tree_,
                                          "-home",       module_.home,
                                          "-installdir", module_.install,
                                          "-template",   "no_such_template",
                                          "-objecttype", "all"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const ProgramResult result = Run(arguments);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(TreeFiles(tree_) == before) << (extra.empty() ? "" : extra[0]);
  }
  // A dry run of a full refresh writes nothing either.
  std::vector<std::string> arguments = TreeArguments(FullRefreshArguments(module_, shape_));
  arguments.push_back("-dryrun");
  EXPECT_EQ(Run(arguments).exit_status, 0);
  EXPECT_TRUE(TreeFiles(tree_) == before);
}

TEST_F(SourceTreeTest, BackupKeepsTheOldJsonText) {
  const Files before = TreeFiles(tree_);
  std::vector<std::string> arguments = TreeArguments(FullRefreshArguments(module_, shape_));
  const std::string backup = dir_.Join("backup");
  arguments.insert(arguments.end(), {"-backup", backup});
  EXPECT_EQ(Run(arguments).exit_status, 0);
  int kept = 0;
  for (const std::string& name : testfs::ListNames(backup)) {
    bool found = false;
    for (const auto& [relative, bytes] : before) {
      if (fs::path(relative).filename().string() == name) {
        EXPECT_EQ(testfs::ReadFile(backup + "/" + name), bytes) << name;
        found = true;
      }
    }
    EXPECT_TRUE(found) << name;
    ++kept;
  }
  EXPECT_GT(kept, 0);
}

}  // namespace
}  // namespace apptest
}  // namespace kestrane

namespace kestrane {
namespace apptest {
namespace {

const char kIfo[] = R"({
  "__data_type": "IFO ",
  "Mod_Area_list": {
    "type": "list",
    "value": [
      {
        "__struct_id": 6,
        "Area_Name": {
          "type": "resref",
          "value": "Gate"
        }
      }
    ]
  },
  "Mod_Name": {
    "type": "cexolocstring",
    "value": {
      "0": "Ch\u00e2teau Module"
    }
  }
}
)";

const char kAre[] =
    "{\n  \"__data_type\": \"ARE \",\n  \"Name\": {\n    \"type\": \"cexolocstring\",\n"
    "    \"value\": {\n      \"0\": \"Porte du ch\xE2teau\"\n    }\n  },\n"
    "  \"Tag\": {\n    \"type\": \"cexostring\",\n    \"value\": \"AREA_GATE\"\n  }\n}\n";

const char kGit[] = R"({
  "__data_type": "GIT ",
  "Creature List": {
    "type": "list",
    "value": [
      {
        "__struct_id": 4,
        "MaxHitPoints": {
          "type": "short",
          "value": 10
        },
        "TemplateResRef": {
          "type": "resref",
          "value": "Guard01"
        },
        "XPosition": {
          "type": "float",
          "value": 68.6970443725586
        }
      }
    ]
  }
}
)";

std::string Template(int hit_points) {
  return "{\n  \"__data_type\": \"UTC \",\n  \"MaxHitPoints\": {\n    \"type\": \"short\",\n"
         "    \"value\": " +
         std::to_string(hit_points) + "\n  }\n}\n";
}

// A small tree written by hand, next to an installation of the game.
class HandTreeTest : public ::testing::Test {
 protected:
  HandTreeTest() : game_(dir_.path()), tree_(dir_.Join("tree")), tmp_(dir_.Join("tmp")) {
    testfs::MakeDirectories(tmp_);
    Write("Module/ifo/module.ifo.json", kIfo);
    Write("Module/are/Gate.are.json", kAre);
    Write("Module/git/Gate.git.json", kGit);
    Write("Module/utc/guard01.utc.json", Template(40));
  }
  void Write(const std::string& relative, const std::string& text) {
    const fs::path path = fs::path(tree_) / relative;
    testfs::MakeDirectories(path.parent_path().string());
    testfs::WriteFile(path.string(), text);
  }
  std::string Read(const std::string& relative) {
    const std::vector<std::uint8_t> bytes = testfs::ReadFile(tree_ + "/" + relative);
    return std::string(bytes.begin(), bytes.end());
  }
  ProgramResult Run(std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {"-sourcetree", tree_,           "-home",     game_.home(),
                                          "-installdir", game_.install(), "-template", "guard01",
                                          "-objecttype", "creature"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    ProgramResult result = RunProgram(KESTRANE_BINARY, arguments, tmp_);
    EXPECT_EQ(testfs::ListNames(tmp_), std::vector<std::string>{});
    return result;
  }

  TempDir dir_;
  restest::GameTree game_;
  std::string tree_;
  std::string tmp_;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(HandTreeTest, RefreshesTheJsonAreaInPlace) {
  const ProgramResult result = Run();
  EXPECT_EQ(result.exit_status, 0) << result.output;
  // The log shows the game's Windows-1252 text, as for the binary form.
  EXPECT_TRUE(Contains(result.output, "The module name is: Ch\xE2teau Module.\n")) << result.output;
  EXPECT_TRUE(Contains(result.output,
                       "Updating instance information for area Porte du ch\xE2teau (tag "
                       "AREA_GATE)...\nRefreshing template data for object #0 of type creature "
                       "(template guard01.utc)...\n"))
      << result.output;
  std::string expected = kGit;
  expected.replace(expected.find("\"value\": 10"), 11, "\"value\": 40");
  EXPECT_EQ(Read("Module/git/Gate.git.json"), expected);
}

TEST_F(HandTreeTest, JsonFileIsUsedBeforeAPlainFileOfTheSameResource) {
  // A plain file of the same template that is no GFF at all: reading it
  // would fail the instance.
  Write("Module/legacy/GUARD01.UTC", "not a template");
  const ProgramResult result = Run();
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_FALSE(Contains(result.output, "WARNING")) << result.output;
  EXPECT_TRUE(Contains(Read("Module/git/Gate.git.json"), "\"value\": 40"));
}

// The report of a run on a source tree lists the plain files left aside.
std::vector<std::string> ReportedLeftAside(const std::string& report) {
  const std::vector<std::uint8_t> bytes = testfs::ReadFile(report);
  const nlohmann::json document = nlohmann::json::parse(bytes.begin(), bytes.end());
  if (!document.contains("left_aside")) return {"(no left_aside member)"};
  std::vector<std::string> names;
  for (const nlohmann::json& path : document["left_aside"])
    names.push_back(std::filesystem::path(path.get<std::string>()).filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The summary on standard error and the report name each plain file that a
// JSON file of the same resource left aside, and only those; the log is the
// same.
TEST_F(HandTreeTest, SummaryAndReportNameThePlainFilesLeftAside) {
  const std::string report = dir_.Join("report.json");
  const std::vector<std::string> arguments = {
      KESTRANE_BINARY, "-sourcetree", tree_,     "-home",       game_.home(), "-installdir",
      game_.install(), "-template",   "guard01", "-objecttype", "creature",   "-dryrun",
      "-report",       report};
  const std::string kLine = "  left aside for a JSON file of the same resource: ";
  const ProcessResult alone = RunProcess(arguments, testsys::TemporaryDirectoryEnvironment(tmp_));
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_FALSE(Contains(alone.err, kLine)) << alone.err;
  EXPECT_EQ(ReportedLeftAside(report), std::vector<std::string>{});

  Write("Module/legacy/GUARD01.UTC", "not a template");
  Write("Module/are/Gate.ARE", "an old export");
  Write("Module/utc/other.utc", "a plain file with no JSON twin");
  const ProcessResult result = RunProcess(arguments, testsys::TemporaryDirectoryEnvironment(tmp_));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, alone.out);
  const std::size_t at = result.err.find(kLine);
  ASSERT_NE(at, std::string::npos) << result.err;
  const std::string line = result.err.substr(at, result.err.find('\n', at) - at);
  EXPECT_TRUE(Contains(line, "GUARD01.UTC")) << line;
  EXPECT_TRUE(Contains(line, "Gate.ARE")) << line;
  EXPECT_FALSE(Contains(line, "other.utc")) << line;
  EXPECT_FALSE(Contains(line, ".json")) << line;
  EXPECT_EQ(ReportedLeftAside(report), (std::vector<std::string>{"GUARD01.UTC", "Gate.ARE"}));
}

TEST_F(HandTreeTest, DamagedJsonIsTreatedAsADamagedFileInTheSamePlace) {
  struct Case {
    const char* file;
    std::string text;
    std::string expected;  // in the log
    int exit_status;
  };
  const Case cases[] = {
      {"Module/utc/guard01.utc.json", "{\n  \"__data_type\": \"UTC \",\n  \"MaxHitPoints\": {}\n}",
       "guard01.utc.json: line 3, column 19: field \"MaxHitPoints\" has no \"type\"' loading "
       "template guard01.utc, skipping object instance...\n",
       0},
      {"Module/git/Gate.git.json", "{\n  \"__data_type\": \"GIT \",\n  \"Creature List\": [}\n",
       "git//Gate.git.json: line 3, column 20: expected '{'", 1},
      {"Module/are/Gate.are.json",
       "{\"__data_type\": \"ARE \", \"Tag\": {\"type\": \"byte\", \"value\": 300}}",
       "are//Gate.are.json: line 1, column 58: number 300 out of range for a field of type byte",
       1},
      // A label over 16 bytes in a template, a value of the wrong kind and
      // an unknown type in the area, a list element that is no struct in
      // module.ifo.
      {"Module/utc/guard01.utc.json",
       "{\"__data_type\": \"UTC \", \"MaxHitPointsOfGuard\": {\"type\": \"short\", \"value\": 1}}",
       "guard01.utc.json: line 1, column 25: label \"MaxHitPointsOfGuard\" is longer than 16 "
       "bytes' loading template guard01.utc, skipping object instance...\n",
       0},
      {"Module/git/Gate.git.json",
       "{\"__data_type\": \"GIT \",\n\"Creature List\": {\"type\": \"list\", \"value\": [\n"
       "  {\"MaxHitPoints\": {\"type\": \"short\", \"value\": \"ten\"}}]}}\n",
       "git//Gate.git.json: line 3, column 47: expected a number", 1},
      {"Module/git/Gate.git.json",
       "{\"__data_type\": \"GIT \",\n\"Creature List\": {\"type\": \"array\", \"value\": []}}\n",
       "git//Gate.git.json: line 2, column 27: unknown field type \"array\"", 1},
      {"Module/ifo/module.ifo.json",
       "{\"__data_type\": \"IFO \",\n  \"Mod_Area_list\": {\"type\": \"list\", \"value\": [7]}}\n",
       "ifo//module.ifo.json: line 2, column 47: expected an object for a list element", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Write("Module/ifo/module.ifo.json", kIfo);
    Write("Module/are/Gate.are.json", kAre);
    Write("Module/git/Gate.git.json", kGit);
    Write("Module/utc/guard01.utc.json", Template(40));
    Write(c.file, c.text);
    const std::string git_before = Read("Module/git/Gate.git.json");
    const ProgramResult result = Run();
    EXPECT_TRUE(Contains(result.output, c.expected)) << result.output;
    EXPECT_EQ(result.exit_status, c.exit_status) << result.output;
    if (c.exit_status != 0) {
      EXPECT_EQ(Read("Module/git/Gate.git.json"), git_before);
    }
  }
}

TEST_F(HandTreeTest, TwoJsonFilesOfOneResourceAreAnErrorNamingBoth) {
  Write("Module/git/old/gate.GIT.json", kGit);
  const ProgramResult result = Run();
  EXPECT_NE(result.exit_status, 0);
  EXPECT_TRUE(Contains(result.output, "ERROR: ")) << result.output;
  EXPECT_TRUE(Contains(result.output, "Gate.git.json")) << result.output;
  EXPECT_TRUE(Contains(result.output, "gate.GIT.json")) << result.output;
  EXPECT_EQ(Read("Module/git/Gate.git.json"), kGit);
}

// Another run holding the tree's lock stops this one before anything is
// read or written, as for a module directory.
TEST_F(HandTreeTest, SecondRunOnALockedTreeStopsTouchingNothing) {
  const std::string git_before = Read("Module/git/Gate.git.json");
  {
    platform::DirectoryLock lock;
    ASSERT_EQ(lock.TryLock(tree_), platform::DirectoryLock::Result::kLocked);
    const ProgramResult result = Run();
    EXPECT_EQ(result.exit_status, 1) << result.output;
    EXPECT_TRUE(Contains(result.output, "it holds the module's lock.")) << result.output;
    EXPECT_FALSE(Contains(result.output, "Updating instance information")) << result.output;
    EXPECT_EQ(Read("Module/git/Gate.git.json"), git_before);
  }
  EXPECT_EQ(Run().exit_status, 0);
  EXPECT_NE(Read("Module/git/Gate.git.json"), git_before);
}

// With -onlychanged an area whose copied values are all the same is not
// touched; the report names the area's JSON file and what became of it.
TEST_F(HandTreeTest, OnlyChangedLeavesAnEqualAreaAndTheReportNamesTheJsonFile) {
  struct Case {
    int hit_points;  // the template's; the instance has 10
    const char* outcome;
  };
  for (const Case& c :
       {Case{10, "\"outcome\": \"unchanged\""}, Case{40, "\"outcome\": \"rewritten\""}}) {
    SCOPED_TRACE(c.hit_points);
    Write("Module/git/Gate.git.json", kGit);
    Write("Module/utc/guard01.utc.json", Template(c.hit_points));
    const std::string git = tree_ + "/Module/git/Gate.git.json";
    platform::FileIdentity before;
    ASSERT_TRUE(platform::GetFileIdentity(git, &before));
    const std::string report = dir_.Join("report.json");
    const ProgramResult result = Run({"-onlychanged", "-report", report});
    EXPECT_EQ(result.exit_status, 0) << result.output;
    platform::FileIdentity after;
    ASSERT_TRUE(platform::GetFileIdentity(git, &after));
    EXPECT_EQ(after == before, c.hit_points == 10);
    const std::vector<std::uint8_t> bytes = testfs::ReadFile(report);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_TRUE(Contains(text, "Gate.git.json\"")) << text;
    EXPECT_TRUE(Contains(text, c.outcome)) << text;
  }
}

TEST_F(HandTreeTest, ModuleAndSourceTreeTogetherAreACommandLineError) {
  const ProgramResult result = Run({"-module", "Gate Module"});
  EXPECT_EQ(result.exit_status, 255);
  EXPECT_TRUE(Contains(result.output,
                       "Give the module either with -module or with -sourcetree, not both.\n"))
      << result.output;
  EXPECT_EQ(Read("Module/git/Gate.git.json"), kGit);
  const ProgramResult help = RunProgram(KESTRANE_BINARY, {"-help"}, tmp_);
  EXPECT_TRUE(Contains(help.output, "-sourcetree <dir>")) << help.output;
}

}  // namespace
}  // namespace apptest
}  // namespace kestrane
