// What the summary on standard error tells a builder, and the letter-case
// check of -excludefield labels, on the sample game and generated modules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/app/area_fixtures.h"
#include "support/app/end_to_end_fixture.h"
#include "support/app/sample_game.h"
#include "support/common/run_process.h"
#include "support/common/temp_dir.h"
#include "support/common/test_system.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {

namespace apptest {
namespace {

// The built tool on |args| (the program's name left out), with standard
// output and standard error apart: the summary is on standard error.
ProcessResult RunBuiltTool(std::vector<std::string> args, const std::string& tmp) {
  args.insert(args.begin(), KESTRANE_BINARY);
  return RunProcess(args, testsys::TemporaryDirectoryEnvironment(tmp));
}

using gfftest::ExoString;
using gfftest::Int;

ProcessResult RunTool(const std::vector<std::string>& args, const std::string& tmp) {
  std::vector<std::string> command = {KESTRANE_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  return RunProcess(command, testsys::TemporaryDirectoryEnvironment(tmp));
}

std::vector<std::uint8_t> Bytes(const std::string& path) { return testfs::ReadFile(path); }

class SampleGameTest : public ::testing::Test {
 protected:
  SampleGameTest() : tmp_(dir_.Join("tmp")) {
    testfs::MakeDirectories(tmp_);
    WriteSampleGame(dir_.Join("game"));
  }
  std::string Git(const std::string& area) const {
    return dir_.Join("game/home/Modules/sample/" + area + ".git");
  }
  std::vector<std::string> With(std::vector<std::string> extra) const {
    std::vector<std::string> args = SampleGameArguments(dir_.Join("game"));
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  TempDir dir_;
  std::string tmp_;
};

// A hak pack the module names but the game does not have is named in the
// summary, with or without a report: the run goes on with what it has.
TEST_F(SampleGameTest, MissingHakIsNamedInTheSummaryWithOrWithoutAReport) {
  testfs::RemoveTree(dir_.Join("game/home/HAK/sample_hak.hak"));
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"-report", dir_.Join("r.json")}}) {
    SCOPED_TRACE(extra.empty() ? "without a report" : "with a report");
    const ProcessResult result = RunTool(With(extra), tmp_);
    EXPECT_NE(result.err.find("  not found when the module was loaded: hak sample_hak"),
              std::string::npos)
        << result.err;
  }
}

// An -excludefield label in the wrong letter case stops the run before the
// first area is written, naming the label and the template's own label; the
// right case, or a label no template has in any case, goes on.
TEST_F(SampleGameTest, ExcludedLabelInAnotherLetterCaseStopsTheRunBeforeAnyArea) {
  struct Case {
    std::vector<std::string> labels;
    int status;
    std::string error;  // the end of the error line, empty for none
  };
  const Case cases[] = {
      {{"tag"}, 1, "-excludefield tag is a label of no template of the run, but template "},
      {{"Tag", "LOCNAME"}, 1, "-excludefield LOCNAME is a label of no template of the run"},
      {{"Tag"}, 0, ""},
      {{"NoSuchLabel"}, 0, ""},
  };
  for (const Case& c : cases) {
    WriteSampleGame(dir_.Join("game"));
    const std::vector<std::uint8_t> before = Bytes(Git("gate"));
    std::vector<std::string> extra;
    for (const std::string& label : c.labels) extra.insert(extra.end(), {"-excludefield", label});
    const ProcessResult result = RunTool(With(extra), tmp_);
    EXPECT_EQ(result.status, c.status) << c.labels[0];
    if (c.error.empty()) {
      EXPECT_EQ(result.out.find("ERROR:"), std::string::npos) << result.out;
      EXPECT_NE(Bytes(Git("gate")), before);
      continue;
    }
    EXPECT_NE(result.out.find("ERROR: Exception '" + c.error), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("(labels are case-sensitive)'.\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Updating instance information"), std::string::npos) << result.out;
    EXPECT_EQ(Bytes(Git("gate")), before);
    // Nothing about templates: no area was read.
    EXPECT_EQ(result.err.find("templates that matched no instance"), std::string::npos)
        << result.err;
  }
}

// The summary's lines for what a builder should act on, on the sample game.
TEST_F(SampleGameTest, SummaryNamesWhatMatters) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> lines;   // in the summary
    std::vector<std::string> absent;  // not in it
  };
  const std::string game = dir_.Join("game");
  const std::vector<std::string> every = {
      "-module",         "sample",    "-home", game + "/home", "-installdir",
      game + "/install", "-template", "*",     "-objecttype",  "all"};
  std::vector<std::string> every_report = every;
  every_report.insert(every_report.end(), {"-report", dir_.Join("r.json")});
  std::vector<std::string> first_game_without_flag = FirstGameSampleArguments(game);
  first_game_without_flag.erase(first_game_without_flag.begin());  // -nwn1
  std::vector<std::string> second_game_with_flag = every;
  second_game_with_flag.push_back("-nwn1");
  const Case cases[] = {
      {"NotFoundWithCounts",
       every,
       {"  templates not found (instances): wp_gate.utw (1), "},
       {"-nwn1"}},
      {"FirstGameWithoutFlag",
       first_game_without_flag,
       {"  the installation holds " + game +
        "/nwn1/install/chitin.key, the first game's: "
        "without -nwn1 its templates are not found\n"},
       {}},
      {"FlagOnSecondGame",
       second_game_with_flag,
       {"  -nwn1 was given, but '" + game +
        "/install' holds neither chitin.key nor "
        "data/nwn_base.key\n"},
       {}},
      {"FirstGameWithFlag", FirstGameSampleArguments(game), {}, {"-nwn1"}},
  };
  for (const Case& c : cases) {
    WriteSampleGame(game);
    const ProcessResult result = RunTool(c.args, tmp_);
    for (const std::string& line : c.lines)
      EXPECT_NE(result.err.find(line), std::string::npos) << c.what << "\n" << result.err;
    for (const std::string& text : c.absent)
      EXPECT_EQ(result.err.find(text), std::string::npos) << c.what << "\n" << result.err;
  }
  // Run again on what a first run wrote: nothing changes, every area is
  // written anew, and the summary points to -onlychanged.
  WriteSampleGame(game);
  ASSERT_EQ(RunTool(every_report, tmp_).status, 0);
  const ProcessResult again = RunTool(every_report, tmp_);
  EXPECT_NE(again.err.find("  3 areas were rewritten without a change: -onlychanged leaves "
                           "such areas untouched\n"),
            std::string::npos)
      << again.err;
  std::vector<std::string> only_changed = every_report;
  only_changed.push_back("-onlychanged");
  EXPECT_EQ(RunTool(only_changed, tmp_).err.find("without a change"), std::string::npos);
}

class LongListsTest : public EndToEndTest {};

// Thousands of names: the summary shows the first 20 of each list and how
// many more there are; the templates not found come most used first.
TEST_F(LongListsTest, ListsShowTheFirstTwentyAndACount) {
  restest::ModuleInfo info;
  info.name = "Many";
  info.areas = {"Area 1"};
  std::vector<gfftest::Struct> creatures;
  // missing_00 is used by 30 instances, missing_01 .. missing_39 once each.
  for (int i = 0; i < 30; ++i) creatures.push_back(Instance("missing_00", {ExoString("Tag", "A")}));
  for (int i = 1; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof(name), "missing_%02d", i);
    creatures.push_back(Instance(name, {ExoString("Tag", "B")}));
  }
  std::vector<restest::File> files =
      AreaFiles("Area 1", "Area 1", "T", AreaGit({{"Creature List", creatures}}));
  AddModule(info, files);
  std::vector<std::string> templates = {"missing_*"};
  for (int i = 0; i < 1000; ++i) templates.push_back("Typo" + std::to_string(i));
  const ProcessResult result = RunBuiltTool(Arguments(templates, {"creature"}), tmp_);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.err.find("  templates not found (instances): missing_00.utc (30), "
                            "missing_01.utc (1), "),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find(", missing_19.utc (1) and 20 more\n"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("  templates that matched no instance: Typo0, Typo1, "),
            std::string::npos);
  EXPECT_NE(result.err.find(", Typo19 and 980 more\n"), std::string::npos) << result.err;
}

// A template made by another tool carries placement and identity fields:
// the summary names it, the labels copied and the instances that took them.
TEST_F(LongListsTest, TemplatesWithPlacementFieldsAreNamed) {
  restest::ModuleInfo info;
  info.name = "Placed";
  info.areas = {"Area 1", "area 2"};
  gfftest::Struct chest;
  chest.fields = {ExoString("Tag", "CHEST"), gfftest::Float("XPosition", 1),
                  gfftest::Float("YPosition", 2), ExoString("ObjectId", "7"), Int("HP", 9)};
  std::vector<restest::File> files = {GffFile("chest01.utp", chest, "UTP ")};
  for (const char* area : {"Area 1", "area 2"}) {
    const gfftest::Struct git = AreaGit(
        {{"Placeable List",
          {Instance("chest01", {gfftest::Float("XPosition", 10), gfftest::Float("YPosition", 20)}),
           Instance("chest01",
                    {gfftest::Float("XPosition", 30), gfftest::Float("YPosition", 40)})}}});
    for (restest::File& file : AreaFiles(area, area, "T", git)) files.push_back(file);
  }
  struct Case {
    std::vector<std::string> extra;
    std::string line;  // empty: no such line
  };
  const Case cases[] = {
      {{},
       "  template chest01.utp holds position or identity fields (XPosition, YPosition, "
       "ObjectId): 4 instances took them, all alike (-excludefield keeps each instance's own)\n"},
      {{"-excludefield", "XPosition", "-excludefield", "placeable:YPosition"},
       "  template chest01.utp holds position or identity fields (ObjectId): 4 instances"},
      {{"-excludefield", "XPosition", "-excludefield", "YPosition", "-excludefield", "ObjectId"},
       ""},
  };
  for (const Case& c : cases) {
    testfs::RemoveTree(ModuleDirectory());
    AddModule(info, files);
    const ProcessResult result = RunBuiltTool(Arguments({"chest01"}, {"placeable"}, c.extra), tmp_);
    EXPECT_EQ(result.status, 0);
    if (c.line.empty()) {
      EXPECT_EQ(result.err.find("position or identity"), std::string::npos) << result.err;
    } else {
      EXPECT_NE(result.err.find(c.line), std::string::npos) << result.err;
    }
  }
}

// Workers read the areas side by side for the letter-case check, a large
// first area the longest: the template named is still the one that the
// first area's instance meets first, whatever -jobs is.
TEST_F(LongListsTest, LetterCaseCheckNamesTheFirstTemplateInAreaOrder) {
  restest::ModuleInfo info;
  info.name = "Cased";
  gfftest::Struct filler;
  filler.fields = {ExoString("Tag", "FILLER")};
  gfftest::Struct first;
  first.fields = {ExoString("Tag", "FIRST"), ExoString("LocName", "first")};
  gfftest::Struct late;
  late.fields = {ExoString("Tag", "LATE"), ExoString("LOCNAME", "late")};
  std::vector<restest::File> files = {GffFile("filler01.utp", filler, "UTP "),
                                      GffFile("first01.utp", first, "UTP "),
                                      GffFile("late01.utp", late, "UTP ")};
  // The first area: thousands of instances before the one that names first01.
  std::vector<gfftest::Struct> many;
  for (int i = 0; i < 20000; ++i) many.push_back(Instance("filler01", {ExoString("Tag", "F")}));
  many.push_back(Instance("first01", {ExoString("Tag", "A")}));
  for (restest::File& file :
       AreaFiles("Big Hall", "Big Hall", "T", AreaGit({{"Placeable List", many}})))
    files.push_back(file);
  info.areas = {"Big Hall"};
  for (int k = 1; k <= 12; ++k) {
    const std::string area = "Room " + std::to_string(k);
    info.areas.push_back(area);
    const gfftest::Struct git =
        AreaGit({{"Placeable List", {Instance("late01", {ExoString("Tag", "B")})}}});
    for (restest::File& file : AreaFiles(area, area, "T", git)) files.push_back(file);
  }
  AddModule(info, files);
  for (const char* jobs : {"1", "4", "13"}) {
    SCOPED_TRACE(std::string("-jobs ") + jobs);
    const ProcessResult result =
        RunBuiltTool(Arguments({"filler01", "first01", "late01"}, {"placeable"},
                               {"-excludefield", "locname", "-jobs", jobs}),
                     tmp_);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("-excludefield locname is a label of no template of the run, but "
                              "template first01.utp has LocName (labels are case-sensitive)"),
              std::string::npos)
        << result.out;
  }
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
