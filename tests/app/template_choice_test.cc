// Which instances' templates the -template options choose: names in any
// letter case, names with their template's extension, and patterns with the
// directory listing's wildcards.
#include "app/template_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "support/app/area_fixtures.h"
#include "support/app/end_to_end_fixture.h"
#include "support/app/log_lines.h"
#include "support/common/temp_dir.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {

namespace apptest {
namespace {

using gfftest::ExoString;

// The choice is asked with a numeric type while the options spell it as an extension, so
// "guard01.utc" has to match kUtc and no other type.
constexpr ResType kUtc = 2027;
constexpr ResType kUtp = 2044;
constexpr ResType kUtd = 2042;

// Each case builds a choice from its options and asks it about one name and type. Options add up:
// "guard01.utp" with "guard01.utc" covers both types but not kUtd, while a bare "guard01" beside
// "guard01.utc" covers every type. A pattern must cover the whole name, so "*_chair" misses
// "ptp_chairs", and "*" may stand for nothing, as "ptp_*" matches "ptp_". Yet "*" alone doesn't
// match the empty name of an instance without a template.
TEST(TemplateChoice, MatchesNamesExtensionsAndPatterns) {
  struct Case {
    std::vector<std::string> given;
    const char* name;  // as an instance's template name reaches the choice: lower case
    ResType type;
    bool chosen;
  };
  // Eight characters longer than the name its case asks about, so an option cut down to a resource
  // name's length would match by mistake and fail the test.
  const std::string long_name(40, 'a');
  const Case cases[] = {
      {{"guard01"}, "guard01", kUtc, true},
      {{"GUARD01"}, "guard01", kUtd, true},
      {{"guard0"}, "guard01", kUtc, false},
      {{"guard01 "}, "guard01", kUtc, false},
      {{"other", "Guard01", "more"}, "guard01", kUtc, true},
      // The extension of the kind's template type, in any letter case.
      {{"guard01.utc"}, "guard01", kUtc, true},
      {{"guard01.UTC"}, "guard01", kUtc, true},
      {{"guard01.utc"}, "guard01", kUtp, false},
      {{"guard01.utp", "guard01.utc"}, "guard01", kUtc, true},
      {{"guard01.utp", "guard01.utc"}, "guard01", kUtd, false},
      {{"guard01.utc", "guard01"}, "guard01", kUtd, true},
      {{"guard01.xyz"}, "guard01", kUtc, false},
      {{"guard01."}, "guard01", kUtc, false},
      // Names longer than a resource name never match its first 32 characters.
      {{long_name}, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", kUtc, false},
      // Patterns.
      {{"*"}, "guard01", kUtc, true},
      {{"*"}, "", kUtc, false},
      {{"ptp_*"}, "ptp_chair", kUtp, true},
      {{"ptp_*"}, "ptp_", kUtp, true},
      {{"ptp_*"}, "xptp_chair", kUtp, false},
      {{"PTP_*"}, "ptp_chair", kUtp, true},
      {{"*_chair"}, "ptp_chair", kUtp, true},
      {{"*_chair"}, "ptp_chairs", kUtp, false},
      {{"g?b01"}, "gob01", kUtc, true},
      {{"g?b01"}, "gb01", kUtc, false},
      {{"g?b01"}, "goob01", kUtc, false},
      {{"a*b*c"}, "axxbyyc", kUtc, true},
      {{"a*b*c"}, "acb", kUtc, false},
      {{"??"}, "ab", kUtc, true},
      {{"??"}, "abc", kUtc, false},
      {{"*.*"}, "guard01", kUtc, true},
      {{"ptp_*.utp"}, "ptp_chair", kUtp, true},
      {{"ptp_*.utp"}, "ptp_chair", kUtc, false},
      {{"*.utc"}, "anything", kUtc, true},
      {{"*.utc"}, "anything", kUtp, false},
      {{"ptp_*", "ptp_*", "ptp_*.utc"}, "ptp_x", kUtd, true},
      {{"ptp_*.utc", "ptp_*.utc"}, "ptp_x", kUtd, false},
      {{"guard01", "x*"}, "xy", kUtc, true},
  };
  for (const Case& c : cases) {
    const TemplateChoice choice(c.given);
    EXPECT_EQ(choice.IsChosen(c.name, c.type), c.chosen)
        << testing::PrintToString(c.given) << " " << c.name << " " << c.type;
  }
}

// Thousands of names, as a full refresh gives them: each one is found, in
// the letter case it was given in, and none of their neighbours is.
TEST(TemplateChoice, FindsEachOfManyNamesAndNothingElse) {
  std::vector<std::string> given;
  for (int i = 0; i < 5000; ++i) {
    std::string name = "NW_Tmpl_" + std::to_string(i);
    // Every third name is tied to one type, so names with and without an extension are mixed in
    // the same choice.
    if (i % 3 == 0) name += ".utc";
    given.push_back(name);
  }
  const TemplateChoice choice(given);
  for (int i = 0; i < 5000; ++i) {
    const std::string name = "nw_tmpl_" + std::to_string(i);
    EXPECT_TRUE(choice.IsChosen(name, kUtc)) << name;
    // Only the names given without an extension hold for another type: 4 was given bare and
    // matches kUtp, 3 was given with ".utc" and doesn't.
    EXPECT_EQ(choice.IsChosen(name, kUtp), i % 3 != 0) << name;
    // The neighbours add or drop a letter rather than a digit, because "nw_tmpl_1" with a "0"
    // added would be another of the given names.
    for (const std::string& other : {name + "x", "x" + name, name.substr(1)}) {
      EXPECT_FALSE(choice.IsChosen(other, kUtc)) << other;
    }
  }
  EXPECT_FALSE(choice.IsChosen("nw_tmpl_5000", kUtc));
  EXPECT_FALSE(choice.IsChosen("", kUtc));
}

// A few templates of two kinds, placed in one area.
class TemplatePatternRunTest : public EndToEndTest {
 protected:
  struct Placed {
    const char* list;
    const char* type;       // as the log names the kind
    const char* name;       // as stored in the instance
    const char* extension;  // of the kind's template type
  };
  // Entries of one list stand in the order they take in the area, and the placeables come before
  // the creatures, as in the log. ExpectedLog relies on both. The creature without a name has no
  // template and is never refreshed, but it still takes number 2 in its list, so "ptp_guard" is
  // number 3.
  static constexpr Placed kPlaced[] = {
      {"Placeable List", "placeable", "ptp_chair", "utp"},
      {"Placeable List", "placeable", "chest01", "utp"},
      {"Placeable List", "placeable", "PTP_Table", "utp"},
      {"Creature List", "creature", "guard01", "utc"},
      {"Creature List", "creature", "Guard02", "utc"},
      {"Creature List", "creature", "", "utc"},
      {"Creature List", "creature", "ptp_guard", "utc"},
      {"Creature List", "creature", "gob01", "utc"},
  };

  // Builds the module anew from kPlaced, with the tag "OLD" in every instance and "NEW_" plus the
  // stored name in every template, so that a refreshed instance differs from an untouched one in
  // the area's file.
  void WriteModule() {
    std::vector<gfftest::Struct> placeables;
    std::vector<gfftest::Struct> creatures;
    std::vector<restest::File> files;
    for (const Placed& placed : kPlaced) {
      const bool creature = std::string(placed.type) == "creature";
      (creature ? creatures : placeables)
          .push_back(Instance(placed.name, {ExoString("Tag", "OLD")}));
      gfftest::Struct tmpl;
      tmpl.fields = {ExoString("Tag", std::string("NEW_") + placed.name)};
      // gob01 has no template anywhere: its instance is warned about.
      if (*placed.name != 0 && std::string(placed.name) != "gob01") {
        files.push_back(GffFile(AsciiLowerCase(placed.name) + "." + placed.extension, tmpl,
                                creature ? "UTC " : "UTP "));
      }
    }
    restest::ModuleInfo info;
    info.name = "Patterns";
    info.areas = {"area01"};
    for (restest::File& file :
         AreaFiles("area01", "Area One", "AREA01",
                   AreaGit({{"Placeable List", placeables}, {"Creature List", creatures}}))) {
      files.push_back(file);
    }
    // A run rewrites the area's file in this directory, so it is cleared to let the next run start
    // from the "OLD" tags again.
    testfs::RemoveTree(ModuleDirectory());
    AddModule(info, files);
  }

  // The log of a run that refreshes the placed instances of these names.
  std::string ExpectedLog(const std::vector<std::string>& names) {
    std::string log = LoadingLines("Patterns") + UpdatingLine("Area One", "AREA01");
    std::map<std::string, unsigned> numbers;
    for (const Placed& placed : kPlaced) {
      // Counted before the name is looked up, because instances that aren't chosen keep their
      // place: with only "gob01" chosen, its line says number 4, not 0.
      const unsigned number = numbers[placed.list]++;
      const std::string name = AsciiLowerCase(placed.name);
      if (std::find(names.begin(), names.end(), name) == names.end()) continue;
      log += RefreshingLine(number, placed.type, name, placed.extension);
      if (name == "gob01") log += LocatingWarning(name, placed.extension);
    }
    return log + kFinishedLine;
  }
};

// Runs each case twice on a fresh module, first with the options as given and then with the plain
// names they should stand for. Log, exit status and area file must agree, and the log must also
// equal the expected one, so two runs that went wrong alike would still be caught.
TEST_F(TemplatePatternRunTest, PatternsAndExtensionsRefreshWhatTheNamesTypedOutWould) {
  struct Case {
    std::vector<std::string> given;
    std::vector<std::string> refreshed;  // in lower case
  };
  // The extension selects by kind: "ptp_*.UTC" leaves out the two placeables that "ptp_*" takes,
  // and "gob01.utp" matches nothing because gob01 is a creature.
  const Case cases[] = {
      {{"*"}, {"ptp_chair", "chest01", "ptp_table", "guard01", "guard02", "ptp_guard", "gob01"}},
      {{"ptp_*"}, {"ptp_chair", "ptp_table", "ptp_guard"}},
      {{"PTP_C*", "gu?rd0?"}, {"ptp_chair", "guard01", "guard02"}},
      {{"*.utp"}, {"ptp_chair", "chest01", "ptp_table"}},
      {{"ptp_*.UTC", "gob01.utp"}, {"ptp_guard"}},
      {{"guard01.utc", "chest01.UTP", "guard02"}, {"chest01", "guard01", "guard02"}},
  };
  for (const Case& c : cases) {
    WriteModule();
    ProgramResult by_pattern = Run(Arguments(c.given, {"placeable", "creature"}));
    // Read now, because the next WriteModule replaces the file.
    const std::vector<std::uint8_t> git_by_pattern = testfs::ReadFile(ModuleFile("area01.git"));
    EXPECT_EQ(by_pattern.output, ExpectedLog(c.refreshed)) << testing::PrintToString(c.given);

    WriteModule();
    ProgramResult typed = Run(Arguments(c.refreshed, {"placeable", "creature"}));
    EXPECT_EQ(by_pattern.output, typed.output) << testing::PrintToString(c.given);
    EXPECT_EQ(by_pattern.exit_status, typed.exit_status);
    EXPECT_EQ(git_by_pattern, testfs::ReadFile(ModuleFile("area01.git")))
        << testing::PrintToString(c.given);
  }
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
