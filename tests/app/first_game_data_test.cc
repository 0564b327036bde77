// With -nwn1 the first game's own templates are found in the installation's
// KEY/BIF archives, as the game finds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/app/area_fixtures.h"
#include "support/app/end_to_end_fixture.h"
#include "support/app/gff_description.h"
#include "support/app/log_lines.h"
#include "support/app/sample_game.h"
#include "support/common/temp_dir.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {

namespace apptest {
namespace {

using gfftest::ExoString;
using gfftest::Int;

// Puts the loading, updating and closing lines of the sample module around body, so that the two
// runs compared below differ just in their lines per instance.
std::string SampleLog(const std::string& body) {
  return LoadingLines("First Game Sample") + UpdatingLine("Tavern", "AREA_TAVERN") + body +
         kFinishedLine;
}

class FirstGameDataTest : public EndToEndTest {
 protected:
  // Gives the path of a file inside the sample module. It holds only for a sample game written to
  // "sample" under dir_, as the test below does.
  std::string SampleFile(const std::string& name) const {
    return dir_.Join("sample/nwn1/home/Modules/") + kFirstGameSampleModule + "/" + name;
  }
  // Removes the first occurrence of drop from its own copy of the list. The argument must be
  // present, since erasing at end() is undefined.
  std::vector<std::string> Without(std::vector<std::string> arguments, const std::string& drop) {
    arguments.erase(std::find(arguments.begin(), arguments.end(), drop));
    return arguments;
  }
};

TEST_F(FirstGameDataTest, SampleTemplatesOnlyInBifsAreRefreshedWithNwn1) {
  const std::string root = dir_.Join("sample");
  WriteSampleGame(root);
  // Read before either run, as the reference that shows whether the file was changed.
  const std::vector<std::uint8_t> git_before = testfs::ReadFile(SampleFile("tavern.git"));

  // Without -nwn1 no KEY archive is searched: only the module's own template
  // is found.
  ProgramResult second_game = Run(Without(FirstGameSampleArguments(root), "-nwn1"));
  // The number in each line counts within one list, so the placeable and the first creature are
  // both 0. A template that is not found gives a warning right after its line and the run goes on.
  // tavernkeeper has no warning because the module holds its template.
  EXPECT_EQ(second_game.output, SampleLog(RefreshingLine(0, "placeable", "nw_plc_chest1", "utp") +
                                          LocatingWarning("nw_plc_chest1", "utp") +
                                          RefreshingLine(0, "creature", "nw_goblina", "utc") +
                                          LocatingWarning("nw_goblina", "utc") +
                                          RefreshingLine(1, "creature", "x1_wolf", "utc") +
                                          LocatingWarning("x1_wolf", "utc") +
                                          RefreshingLine(2, "creature", "tavernkeeper", "utc")));

  // Writes the sample again, because the first run could already have saved a refreshed
  // tavern.git.
  WriteSampleGame(root);
  ProgramResult first_game = Run(FirstGameSampleArguments(root));
  EXPECT_EQ(first_game.exit_status, 0);
  EXPECT_EQ(first_game.output, SampleLog(RefreshingLine(0, "placeable", "nw_plc_chest1", "utp") +
                                         RefreshingLine(0, "creature", "nw_goblina", "utc") +
                                         RefreshingLine(1, "creature", "x1_wolf", "utc") +
                                         RefreshingLine(2, "creature", "tavernkeeper", "utc")));
  EXPECT_NE(testfs::ReadFile(SampleFile("tavern.git")), git_before);
  const std::vector<std::string> creatures =
      DescribeList(SampleFile("tavern.git"), "Creature List");
  // Stops here if the count is wrong, because the checks below index into the list.
  ASSERT_EQ(creatures.size(), 3u);
  // The patch's goblin hides the base game's; the expansion's wolf is found.
  EXPECT_NE(creatures[0].find(Describe(Int("CurrentHitPoints", 7))), std::string::npos)
      << creatures[0];
  // Searches the creature's description for that of a single field, so its other fields are not
  // compared. The goblin has 7 hit points and the wolf 13, which tells the templates apart.
  EXPECT_NE(creatures[1].find(Describe(Int("CurrentHitPoints", 13))), std::string::npos)
      << creatures[1];
  const std::vector<std::string> chests = DescribeList(SampleFile("tavern.git"), "Placeable List");
  ASSERT_EQ(chests.size(), 1u);
  EXPECT_NE(chests[0].find(Describe(ExoString("Tag", "NW_CHEST"))), std::string::npos) << chests[0];
}

// The Enhanced Edition keeps one key, data/nwn_base.key; a KEY that cannot
// be read is warned about and the others are still searched.
TEST_F(FirstGameDataTest, EnhancedEditionKeyIsSearchedAndADamagedKeyIsWarnedAbout) {
  // The old Tag differs from the template's, so a goblin that was not refreshed would fail the
  // final comparison.
  gfftest::Struct goblin = Instance("nw_goblina", {ExoString("Tag", "OLD")});
  gfftest::Struct tmpl;
  tmpl.fields = {ExoString("Tag", "EE_GOBLIN")};
  restest::ModuleInfo info;
  info.name = "EE Module";
  info.areas = {"area01"};
  AddModule(info,
            AreaFiles("area01", "Area One", "AREA01", AreaGit({{"Creature List", {goblin}}})));
  tree_.AddKeyArchive("data/nwn_base", "base_templates", {GffFile("nw_goblina.utc", tmpl, "UTC ")});
  // As long as a KEY header, so that the version is what stops the reader and not a file that ends
  // too early.
  std::vector<std::uint8_t> not_a_key(64, 0);
  const std::string header = "KEY V1.1";  // a version this reader does not know
  // Overwrites just the first eight bytes, the type "KEY " and the version "V1.1". The rest stays
  // zero.
  std::copy(header.begin(), header.end(), not_a_key.begin());
  tree_.WriteFile(restest::Root::kInstall, "patch.key", not_a_key);

  ProgramResult result = Run(Arguments({"nw_goblina"}, {"creature"}, {"-nwn1"}));
  // The warning stands between the loading line and the module name, so the archives are opened
  // before the name is printed. No locating warning follows the goblin's line, which shows that
  // its template was found in the other archive.
  EXPECT_EQ(result.output,
            "Loading module...\n"
            "WARNING: Failed to open .key archive '" +
                tree_.install() +
                "/patch.key': exception 'Header.FileVersion is not V1 (illegal KEY file)'.\n"
                "The module name is: EE Module.\n" +
                UpdatingLine("Area One", "AREA01") +
                RefreshingLine(0, "creature", "nw_goblina", "utc") + kFinishedLine);
  // Compares the whole creature and not just its Tag, so a field lost or added by the refresh
  // would fail too.
  EXPECT_EQ(DescribeList(ModuleFile("area01.git"), "Creature List"),
            std::vector<std::string>{Describe(Refreshed(goblin, tmpl))});
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
