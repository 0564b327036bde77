// What the module's information file makes the tool load: the custom talk
// table and the hak packs, seen through the run of the built tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/app/area_fixtures.h"
#include "support/app/end_to_end_fixture.h"
#include "support/app/gff_description.h"
#include "support/app/log_lines.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {

namespace apptest {
namespace {

using gfftest::ExoString;

// Builds modules of one area with chosen module.ifo fields, runs the built tool on them and judges
// from the log and the refreshed goblin which resources were loaded. Ifo() joins the GFF pieces
// into module.ifo, and AddModuleWithIfo() writes it beside the area and a template of the module's
// own. The area's name in the log tells which talk table answered, and GoblinTag() tells which
// template won by the Tag left in the .git file. Tables, haks and the module all go into the
// shared tree_ and must be there before Run().
gfftest::Struct HakElement(const std::string& name) {
  gfftest::Struct element;
  element.type = 8;
  element.fields.push_back(ExoString("Mod_Hak", name));
  return element;
}

gfftest::Struct AreaElement(const std::string& name) {
  gfftest::Struct element;
  element.type = 6;
  element.fields.push_back(gfftest::ResRefField("Area_Name", name));
  return element;
}

// Appends the area list last, so every module names area01 whatever fields the test chose.
// Mod_Name is not added here: a test that compares the whole log has to pass it.
restest::File Ifo(std::vector<gfftest::Field> fields) {
  gfftest::Struct root;
  root.fields = std::move(fields);
  root.fields.push_back(gfftest::ListField("Mod_Area_list", {AreaElement("area01")}));
  return GffFile("module.ifo", root, "IFO ");
}

gfftest::Struct TagTemplate(const std::string& tag) {
  gfftest::Struct root;
  root.fields.push_back(ExoString("Tag", tag));
  return root;
}

class ModuleLoadSequenceTest : public EndToEndTest {
 protected:
  // A module whose one area is named through |area_name_strref| and holds
  // one goblin whose template the haks may carry.
  void AddModuleWithIfo(const restest::File& ifo, std::uint32_t area_name_strref = 0xFFFFFFFF) {
    gfftest::Struct are;
    // 0xFFFFFFFF is the GFF value for "no talk table reference", so the name is then written out
    // in the area itself.
    if (area_name_strref == 0xFFFFFFFF) {
      are = AreaAre("Area One", "AREA01");
    } else {
      // No text is stored beside the reference, so the name in the log can come only from a talk
      // table.
      are.fields = {gfftest::LocString("Name", area_name_strref, {}), ExoString("Tag", "AREA01")};
    }
    tree_.AddModuleDirectory(
        restest::Root::kHome, kModule,
        {ifo, GffFile("area01.are", are, "ARE "),
         GffFile("area01.git",
                 AreaGit({{"Creature List", {Instance("gob01", {ExoString("Tag", "OLD")})}}}),
                 "GIT "),
         GffFile("gob01.utc", TagTemplate("FROM_MODULE"), "UTC ")});
  }

  // Compares the whole goblin with one built for each candidate tag, so a change to another field
  // matches none of them. The full description is returned then, which makes the failed comparison
  // in the test show what the goblin looks like.
  std::string GoblinTag() {
    std::vector<std::string> goblins = DescribeList(ModuleFile("area01.git"), "Creature List");
    for (const char* candidate : {"FROM_MODULE", "FROM_MYHAK", "FROM_HAK_A", "FROM_LONG", "OLD"}) {
      gfftest::Struct expected = Instance("gob01", {ExoString("Tag", candidate)});
      if (goblins.size() == 1 && goblins[0] == Describe(expected)) return candidate;
    }
    return goblins.empty() ? "<none>" : goblins[0];
  }
};

TEST_F(ModuleLoadSequenceTest, CustomTalkTableIsNamedWithoutItsLastExtension) {
  struct Case {
    const char* custom_tlk;  // null: no Mod_CustomTlk field
    const char* tlk_file;    // written under home/tlk/, null for none
    const char* area_name;
  };
  const Case cases[] = {
      {"mytlk.tlk", "mytlk", "custom string 1"},
      {"mytlk", "mytlk", "custom string 1"},
      {"a.b.tlk", "a.b", "custom string 1"},
      // An empty name loads no table and warns about nothing; the reference
      // falls back to the base table.
      {".tlk", nullptr, "base string 1"},
      {nullptr, nullptr, "base string 1"},
  };
  for (const Case& c : cases) {
    std::vector<gfftest::Field> fields = {gfftest::LocString("Mod_Name", 0xFFFFFFFF, {{0, "M"}})};
    if (c.custom_tlk) fields.push_back(ExoString("Mod_CustomTlk", c.custom_tlk));
    // 0x01000000 is the flag that sends a reference to the custom table; the remaining 1 is the
    // index. It gives "custom string 1" with a custom table and "base string 1" without one.
    AddModuleWithIfo(Ifo(fields), 0x01000001);
    if (c.tlk_file)
      tree_.AddTalkTable(restest::Root::kHome, c.tlk_file, {"custom string 0", "custom string 1"});

    // No goblin uses the template "nothing", so the expected log has no refreshing line and
    // differs between the cases by the area's name alone.
    ProgramResult result = Run(Arguments({"nothing"}, {"creature"}));
    EXPECT_EQ(result.output,
              LoadingLines("M") + UpdatingLine(c.area_name, "AREA01") + kFinishedLine)
        << (c.custom_tlk ? c.custom_tlk : "(none)");
    // A table left behind would serve the next case: "mytlk" would pass with the file written for
    // "mytlk.tlk".
    if (c.tlk_file) testfs::RemoveTree(tree_.home() + "/tlk");
  }
}

TEST_F(ModuleLoadSequenceTest, OnlyTheFirst256HaksAreLoaded) {
  std::vector<gfftest::Struct> haks;
  // The number in the name is the position in the list, so the warnings show both which elements
  // were read and in what order.
  for (int i = 0; i < 300; ++i) haks.push_back(HakElement("hak" + std::to_string(i)));
  AddModuleWithIfo(Ifo({gfftest::ListField("Mod_HakList", haks)}));

  ProgramResult result = Run(Arguments({"gob01"}, {"creature"}));
  // None of the haks exists: each one read gives a warning, the last one
  // of the list first.
  std::vector<std::string> warned;
  const std::string prefix = "WARNING: Failed to load HAK file '";
  std::string::size_type at = 0;
  while ((at = result.output.find(prefix, at)) != std::string::npos) {
    // Stepping past the prefix puts |at| on the name and also lets the next search move on;
    // without it the loop would find the same warning forever.
    at += prefix.size();
    warned.push_back(result.output.substr(at, result.output.find('\'', at) - at));
  }
  std::vector<std::string> expected;
  // hak255 down to hak0 makes 256 names; a warning for any of hak256 to hak299 would break the
  // comparison.
  for (int i = 255; i >= 0; --i) expected.push_back("hak" + std::to_string(i));
  EXPECT_EQ(warned, expected);
  EXPECT_NE(result.output.find(kFinishedLine), std::string::npos);
  // The missing haks do not stop the refresh, which falls back to the module's own template.
  EXPECT_EQ(GoblinTag(), "FROM_MODULE");
}

TEST_F(ModuleLoadSequenceTest, HakElementWithoutItsNameEndsTheRun) {
  gfftest::Struct nameless;
  nameless.type = 8;
  // The label is right and only the type is wrong, so the field has to be checked for both.
  nameless.fields.push_back(gfftest::Int("Mod_Hak", 3));  // not a string
  AddModuleWithIfo(Ifo({gfftest::ListField("Mod_HakList", {HakElement("fine"), nameless})}));
  // The valid first element gets a real pack, so a missing file cannot add a warning to the log
  // compared below.
  tree_.AddHak(restest::Root::kHome, "fine", {restest::TextFile("x.txt", "x")});

  ProgramResult result = Run(Arguments({"gob01"}, {"creature"}));
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.output, "Loading module...\n" + ErrorLine("Failed to read Mod_HakList.Mod_Hak"));
  // The old tag shows that the run ended before the area was rewritten.
  EXPECT_EQ(GoblinTag(), "OLD");
}

TEST_F(ModuleLoadSequenceTest, RootHakIsUsedOnlyWithoutAHakList) {
  struct Case {
    std::vector<std::string> hak_list;
    const char* root_hak;  // null: no root Mod_Hak
    const char* goblin_tag;
  };
  const Case cases[] = {
      {{}, "MyHak", "FROM_MYHAK"},  // looked up in lower case
      {{}, "", "FROM_MODULE"},
      {{"hak_a"}, "MyHak", "FROM_HAK_A"},
      {{}, nullptr, "FROM_MODULE"},
      // Names are lower-cased and cut to 32 characters.
      {{"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789XYZW"}, nullptr, "FROM_LONG"},
  };
  // All three packs are present in every case and hold the same gob01.utc with a different Tag, so
  // the tag names the pack that was used. The module has a gob01.utc too, and any loaded hak is
  // expected to win over it. The 40-character name of the last case becomes the 26 letters and
  // "012345", 32 characters in all.
  tree_.AddHak(restest::Root::kHome, "abcdefghijklmnopqrstuvwxyz012345",
               {GffFile("gob01.utc", TagTemplate("FROM_LONG"), "UTC ")});
  tree_.AddHak(restest::Root::kHome, "myhak",
               {GffFile("gob01.utc", TagTemplate("FROM_MYHAK"), "UTC ")});
  tree_.AddHak(restest::Root::kInstall, "hak_a",
               {GffFile("gob01.utc", TagTemplate("FROM_HAK_A"), "UTC ")});
  for (const Case& c : cases) {
    std::vector<gfftest::Field> fields = {gfftest::LocString("Mod_Name", 0xFFFFFFFF, {{0, "M"}})};
    if (!c.hak_list.empty()) {
      std::vector<gfftest::Struct> elements;
      for (const std::string& hak : c.hak_list) elements.push_back(HakElement(hak));
      fields.push_back(gfftest::ListField("Mod_HakList", elements));
    }
    if (c.root_hak) fields.push_back(ExoString("Mod_Hak", c.root_hak));
    // Writes the goblin with the tag OLD again, so the result of one case cannot pass for that of
    // the next.
    AddModuleWithIfo(Ifo(fields));

    ProgramResult result = Run(Arguments({"gob01"}, {"creature"}));
    EXPECT_EQ(result.output, LoadingLines("M") + UpdatingLine("Area One", "AREA01") +
                                 RefreshingLine(0, "creature", "gob01", "utc") + kFinishedLine)
        << c.goblin_tag;
    EXPECT_EQ(GoblinTag(), c.goblin_tag);
  }
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
