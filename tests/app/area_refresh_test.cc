// The refresh of placed instances from their templates, run through the
// built tool on generated modules.
#include <gtest/gtest.h>

#include <array>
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

using gfftest::Byte;
using gfftest::Dword;
using gfftest::ExoString;
using gfftest::Float;
using gfftest::Int;
using gfftest::ListField;
using gfftest::LocString;
using gfftest::StructField;
using gfftest::Word;

// Each test writes a small module to disk, runs the program on it and checks two things: the
// printed output, compared whole, and the instances read back from the area's .git file. Expected
// instances come mostly from Refreshed, a helper that applies a template to an instance in memory,
// so the tests state inputs and let it work out the merged result. Most tests share the fixture's
// module and follow one order: add the module, run, read the list back. The two tests that loop
// over option or location cases build a separate game tree per case, because a run rewrites the
// .git it is given.
const char kModuleName[] = "Test Module";

// Sets no struct type, unlike Element, because the result serves as the root of a template file
// and not as an entry of a list.
gfftest::Struct Template(std::vector<gfftest::Field> fields) {
  gfftest::Struct root;
  root.fields = std::move(fields);
  return root;
}

// For structs nested in a list or a field, where the type number is part of what gets compared:
// the replacement test gives Stats type 5 on the instance and 9 on the template.
gfftest::Struct Element(std::uint32_t type, std::vector<gfftest::Field> fields) {
  gfftest::Struct element;
  element.type = type;
  element.fields = std::move(fields);
  return element;
}

// Holds the one-area setup and the matching expectations. InstancesOf reads whatever is on disk at
// that moment, so it shows the program's result only when called after Run; called earlier, it
// would show the input.
class AreaRefreshTest : public EndToEndTest {
 protected:
  // One area "area01" with the given .git plus extra module files.
  void AddOneAreaModule(const gfftest::Struct& git, std::vector<restest::File> files = {},
                        std::vector<std::string> haks = {}) {
    // The area's resource name, title and tag are fixed here, and Log repeats the title and tag.
    // Changing them in one place only makes the tests that compare against Log fail.
    restest::ModuleInfo info;
    info.name = kModuleName;
    info.areas = {"area01"};
    info.haks = std::move(haks);
    for (restest::File& file : AreaFiles("area01", "Area One", "AREA01", git)) {
      // The parameter was taken by value, so the area's files join a private copy and the caller's
      // vector stays as it was. Moving out of the loop's source is fine because that temporary
      // lives until the loop ends.
      files.push_back(std::move(file));
    }
    AddModule(info, files);
  }

  // Gives one text per list element, in list order, so a comparison covers the number and order of
  // the instances as well as their fields.
  std::vector<std::string> InstancesOf(const std::string& label) {
    return DescribeList(ModuleFile("area01.git"), label);
  }

  // Builds the complete output of a run over the standard area, with body standing between the
  // area's line and the closing line. An empty body therefore claims that no instance was
  // mentioned. It does not fit an area with another name or tag.
  std::string Log(const std::string& body) {
    return LoadingLines(kModuleName) + UpdatingLine("Area One", "AREA01") + body + kFinishedLine;
  }
};

TEST_F(AreaRefreshTest, KindsAreProcessedInTableOrderWhateverTheOptionOrder) {
  // The .git lists creatures first; the tool takes doors first, as the
  // kinds' table does.
  gfftest::Struct git = AreaGit({
      {"Creature List",
       {Instance("other", {ExoString("Tag", "X")}), Instance("gob01", {ExoString("Tag", "G")})}},
      {"Door List", {Instance("door01", {ExoString("Tag", "D")})}},
  });
  // Each template holds nothing but a Tag, so the instances keep their TemplateResRef through a
  // refresh and match again when the loop below runs the program a second time on the same files.
  AddOneAreaModule(git, {GffFile("gob01.utc", Template({ExoString("Tag", "NEWG")}), "UTC "),
                         GffFile("door01.utd", Template({ExoString("Tag", "NEWD")}), "UTD ")});
  // The creature is number 1 because "other" takes position 0 in its list, even though no option
  // names it. The door is number 0 of its own list.
  const std::string expected = Log(RefreshingLine(0, "door", "door01", "utd") +
                                   RefreshingLine(1, "creature", "gob01", "utc"));

  // The second pass reverses the kinds and also changes their letter case, so the output must
  // depend on neither.
  for (const std::vector<std::string>& types : {std::vector<std::string>{"door", "creature"},
                                                std::vector<std::string>{"Creature", "DOOR"}}) {
    ProgramResult result = Run(Arguments({"door01", "gob01"}, types));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, expected) << types[0];
  }
}

TEST_F(AreaRefreshTest, ReplacesTheFieldsTheInstanceHasAndAppendsThemInTemplateOrder) {
  // Mixes fields that the template also has with two that it lacks, XPosition and OnlyOnInstance.
  // The shared ones differ in value, type or nested content, so a field left unreplaced shows up
  // in the comparison.
  gfftest::Struct instance = Instance(
      "gob01", {ExoString("Tag", "OLD"), Float("XPosition", 1.5f), Int("CurrentHitPoints", 3),
                ListField("ItemList", {Element(0, {ExoString("InventoryRes", "dagger")})}),
                Dword("OnlyOnInstance", 7), StructField("Stats", Element(5, {Byte("A", 1)}))});
  // Its template name is not among the options, so it has to come back exactly as written although
  // its neighbour in the list changes.
  gfftest::Struct untouched = Instance("other01", {ExoString("Tag", "OTHER")});
  // OnlyOnTemplate and FirstName have no counterpart on the instance and must not be added to it.
  // The remaining fields stand in a different order from the instance's, which makes the order of
  // the result visible.
  gfftest::Struct tmpl =
      Template({StructField("Stats", Element(9, {Byte("A", 9), Byte("B", 10)})),
                ExoString("Tag", "NEW"), Byte("OnlyOnTemplate", 1),
                // The instance's field of another type is replaced all the same.
                Word("CurrentHitPoints", 40),
                ListField("ItemList", {Element(0, {ExoString("InventoryRes", "sword")}),
                                       Element(0, {ExoString("InventoryRes", "shield")})}),
                gfftest::ResRefField("TemplateResRef", "gob01"),
                LocString("FirstName", 0xFFFFFFFF, {{0, "Goblin"}})});
  AddOneAreaModule(AreaGit({{"Creature List", {instance, untouched}}}),
                   {GffFile("gob01.utc", tmpl, "UTC ")});

  ProgramResult result = Run(Arguments({"gob01"}, {"creature"}));
  EXPECT_EQ(result.output, Log(RefreshingLine(0, "creature", "gob01", "utc")));

  // The second entry is the original struct itself, which also proves that the element count and
  // order survive the rewrite.
  const std::vector<std::string> expected = {Describe(Refreshed(instance, tmpl)),
                                             Describe(untouched)};
  EXPECT_EQ(InstancesOf("Creature List"), expected);
  // Spelled out once, so that the expectation's own helper is checked too.
  EXPECT_EQ(Refreshed(instance, tmpl).fields.size(), 7u);
  // The instance starts with seven fields, counting its TemplateResRef. XPosition and
  // OnlyOnInstance are missing from the template, so they stay in front in their old order. The
  // five shared fields follow in template order: Stats, Tag, CurrentHitPoints, ItemList,
  // TemplateResRef. That gives indices 0 and 1 for the kept fields and 2 to 6 for the replaced
  // ones.
  EXPECT_EQ(Refreshed(instance, tmpl).fields[0].label, "XPosition");
  EXPECT_EQ(Refreshed(instance, tmpl).fields[1].label, "OnlyOnInstance");
  EXPECT_EQ(Refreshed(instance, tmpl).fields[2].label, "Stats");
  EXPECT_EQ(Refreshed(instance, tmpl).fields[6].label, "TemplateResRef");
}

// A label in another letter case than the template's excludes nothing, so
// it stops the run before the area is written; one the template has as
// written keeps the instance's value.
TEST_F(AreaRefreshTest, ExcludedFieldsAreMatchedCaseSensitively) {
  struct Case {
    std::vector<std::string> excluded;
    bool stops;
  };
  const Case cases[] = {{{"tag"}, true},
                        {{"Tag"}, false},
                        {{"Tag", "CurrentHitPoints"}, false},
                        {{"TAG", "currenthitpoints"}, true},
                        {{"Tag", "NoTemplateHasIt"}, false}};
  gfftest::Struct instance =
      Instance("gob01", {ExoString("Tag", "OLD"), Int("CurrentHitPoints", 3), Byte("Plot", 0)});
  gfftest::Struct tmpl =
      Template({ExoString("Tag", "NEW"), Int("CurrentHitPoints", 30), Byte("Plot", 1)});
  for (const Case& c : cases) {
    TempDir scratch;  // a fresh tree per case
    restest::GameTree tree(scratch.path());
    tree.AddDialogTlk({"x"});
    restest::ModuleInfo info;
    info.name = kModuleName;
    info.areas = {"area01"};
    std::vector<restest::File> files =
        AreaFiles("area01", "Area One", "AREA01", AreaGit({{"Creature List", {instance}}}));
    files.push_back(restest::ModuleIfoFile(info));
    files.push_back(GffFile("gob01.utc", tmpl, "UTC "));
    tree.AddModuleDirectory(restest::Root::kHome, kModule, files);

    std::vector<std::string> extra;
    for (const std::string& label : c.excluded) extra.insert(extra.end(), {"-excludefield", label});
    std::vector<std::string> args = {"-module",     kModule,        "-home",     tree.home(),
                                     "-installdir", tree.install(), "-template", "gob01",
                                     "-objecttype", "creature"};
    args.insert(args.end(), extra.begin(), extra.end());
    ProgramResult result = RunProgram(KESTRANE_BINARY, args, tmp_);
    EXPECT_EQ(result.exit_status, c.stops ? 1 : 0) << c.excluded[0];
    EXPECT_EQ(DescribeList(tree.home() + "/Modules/" + kModule + "/area01.git", "Creature List"),
              std::vector<std::string>{
                  Describe(c.stops ? instance : Refreshed(instance, tmpl, c.excluded))})
        << c.excluded[0];
  }
}

TEST_F(AreaRefreshTest, TemplateNamesMatchInAnyCaseAndMessagesShowLowerCase) {
  // The last entry gives one name twice in different case. It must still yield a single line and a
  // single refresh, just like the entries with one spelling.
  const std::vector<std::vector<std::string>> template_options = {
      {"MYGOBLIN"}, {"mygoblin"}, {"MyGoblin"}, {"MYGOBLIN", "mygoblin"}};
  // Instance, option and file name can each be spelled differently, here "MyGoblin" against
  // "mygoblin.utc". The template has no TemplateResRef, so the instance keeps its own mixed-case
  // spelling while the message shows lower case.
  gfftest::Struct instance = Instance("MyGoblin", {ExoString("Tag", "OLD")});
  gfftest::Struct tmpl = Template({ExoString("Tag", "NEW")});
  for (const std::vector<std::string>& templates : template_options) {
    // The module is added again on every pass because the previous run left the tag at NEW;
    // checking against that leftover would pass even if this spelling matched nothing.
    AddOneAreaModule(AreaGit({{"Creature List", {instance}}}),
                     {GffFile("mygoblin.utc", tmpl, "UTC ")});
    ProgramResult result = Run(Arguments(templates, {"creature"}));
    EXPECT_EQ(result.output, Log(RefreshingLine(0, "creature", "mygoblin", "utc"))) << templates[0];
    EXPECT_EQ(InstancesOf("Creature List"),
              std::vector<std::string>{Describe(Refreshed(instance, tmpl))});
  }
}

TEST_F(AreaRefreshTest, ObjectNumbersCountEveryElementOfTheirList) {
  // Numbers are positions in the whole list, not a count of matches. The creature list has five
  // elements, with gob01 at 0 and 4, and the three skipped ones between them still use up 1 to 3.
  // The placeable list starts again from 0, so chest01 is number 1.
  gfftest::Struct git = AreaGit({
      {"Creature List",
       {Instance("gob01", {}),
        // No template name at all, and one too long to be a resource name:
        // both are passed over without a word.
        Element(4, {ExoString("Tag", "NONAME")}), Instance(std::string(40, 'g'), {}),
        Instance("other", {}), Instance("gob01", {})}},
      {"Placeable List", {Instance("other", {}), Instance("chest01", {})}},
  });
  // Neither instance has a Plot field, so the templates change nothing in them. The lines are
  // still expected, since a message announces a matching instance and not a changed field.
  AddOneAreaModule(git, {GffFile("gob01.utc", Template({Byte("Plot", 1)}), "UTC "),
                         GffFile("chest01.utp", Template({Byte("Plot", 1)}), "UTP ")});
  ProgramResult result = Run(Arguments({"gob01", "chest01"}, {"placeable", "creature"}));
  EXPECT_EQ(result.output, Log(RefreshingLine(1, "placeable", "chest01", "utp") +
                               RefreshingLine(0, "creature", "gob01", "utc") +
                               RefreshingLine(4, "creature", "gob01", "utc")));
}

TEST_F(AreaRefreshTest, MissingTemplatesAreWarnedAboutAndLeftAlone) {
  // Two kinds lack a template, so the warning is checked with two file extensions, and gob01
  // follows ghost01 in the same list to show that work continues past a failure.
  gfftest::Struct ghost = Instance("ghost01", {ExoString("Tag", "GHOST")});
  gfftest::Struct torch = Instance("torch01", {ExoString("Tag", "TORCH")});
  gfftest::Struct goblin = Instance("gob01", {ExoString("Tag", "OLD")});
  gfftest::Struct tmpl = Template({ExoString("Tag", "NEW")});
  AddOneAreaModule(AreaGit({{"Creature List", {ghost, goblin}}, {"LightList", {torch}}}),
                   {GffFile("gob01.utc", tmpl, "UTC ")});

  ProgramResult result = Run(Arguments({"ghost01", "torch01", "gob01"}, {"creature", "light"}));
  EXPECT_EQ(result.exit_status, 0);
  // The line announcing the refresh comes first and the warning directly after it, since the
  // template is looked up only once the instance has been announced. A missing template does not
  // affect the exit status.
  EXPECT_EQ(result.output,
            Log(RefreshingLine(0, "light", "torch01", "ult") + LocatingWarning("torch01", "ult") +
                RefreshingLine(0, "creature", "ghost01", "utc") +
                LocatingWarning("ghost01", "utc") + RefreshingLine(1, "creature", "gob01", "utc")));
  // The ghost is compared with its original struct and the goblin with its refreshed form, so one
  // list proves both that a miss changes nothing and that a later hit is still saved.
  EXPECT_EQ(InstancesOf("Creature List"),
            (std::vector<std::string>{Describe(ghost), Describe(Refreshed(goblin, tmpl))}));
  EXPECT_EQ(InstancesOf("LightList"), std::vector<std::string>{Describe(torch)});
}

// An area meets one name again and again, in any letter case, as the
// template of two kinds and as one that exists nowhere: each instance is
// refreshed from its own kind's template, and each one of the missing
// template warns.
TEST_F(AreaRefreshTest, EveryInstanceOfANameUsesItsOwnKindsTemplate) {
  // The tags C0 to C4 tell the instances apart by position. The ones at 2 and 4 have no template,
  // and refreshable ones stand before, between and around them, so the result of one lookup must
  // not carry over to the next name.
  const std::vector<gfftest::Struct> creatures = {
      Instance("shared", {ExoString("Tag", "C0")}), Instance("Shared", {ExoString("Tag", "C1")}),
      Instance("ghost01", {ExoString("Tag", "C2")}), Instance("SHARED", {ExoString("Tag", "C3")}),
      Instance("ghost01", {ExoString("Tag", "C4")})};
  const std::vector<gfftest::Struct> placeables = {Instance("SHARED", {ExoString("Tag", "P0")}),
                                                   Instance("shared", {ExoString("Tag", "P1")}),
                                                   Instance("shared", {ExoString("Tag", "P2")})};
  // The two templates share a resource name and differ in extension. NEWC or NEWP in the result
  // shows which one was used; Plot and HP are absent from the instances and so do not appear
  // there.
  const gfftest::Struct creature_template = Template({ExoString("Tag", "NEWC"), Byte("Plot", 1)});
  const gfftest::Struct placeable_template = Template({ExoString("Tag", "NEWP"), Word("HP", 5)});
  AddOneAreaModule(AreaGit({{"Creature List", creatures}, {"Placeable List", placeables}}),
                   {GffFile("shared.utc", creature_template, "UTC "),
                    GffFile("shared.utp", placeable_template, "UTP ")});

  ProgramResult result = Run(Arguments({"Shared", "ghost01"}, {"creature", "placeable"}));
  EXPECT_EQ(result.exit_status, 0);
  // The warning for ghost01 is expected twice, after numbers 2 and 4: finding out once that a
  // template is missing must not silence the later instance. The mixed spellings all print as
  // "shared".
  EXPECT_EQ(
      result.output,
      Log(RefreshingLine(0, "placeable", "shared", "utp") +
          RefreshingLine(1, "placeable", "shared", "utp") +
          RefreshingLine(2, "placeable", "shared", "utp") +
          RefreshingLine(0, "creature", "shared", "utc") +
          RefreshingLine(1, "creature", "shared", "utc") +
          RefreshingLine(2, "creature", "ghost01", "utc") + LocatingWarning("ghost01", "utc") +
          RefreshingLine(3, "creature", "shared", "utc") +
          RefreshingLine(4, "creature", "ghost01", "utc") + LocatingWarning("ghost01", "utc")));
  std::vector<std::string> expected;
  // Positions 2 and 4 are the ghost01 instances, which must come back as they were; the other
  // three take the creature template.
  for (std::size_t i = 0; i < creatures.size(); ++i) {
    expected.push_back(
        Describe(i == 2 || i == 4 ? creatures[i] : Refreshed(creatures[i], creature_template)));
  }
  EXPECT_EQ(InstancesOf("Creature List"), expected);
  expected.clear();
  for (const gfftest::Struct& placeable : placeables) {
    expected.push_back(Describe(Refreshed(placeable, placeable_template)));
  }
  EXPECT_EQ(InstancesOf("Placeable List"), expected);
}

// An area with hundreds of templates, each placed twice far apart: every
// instance is refreshed from its own template, the second as the first.
TEST_F(AreaRefreshTest, ManyTemplatesInOneAreaEachRefreshTheirOwnInstances) {
  // The count has to stay below what the name limit and the list positions can express in the
  // checks below: names run from gob0 to gob299, and the area holds 600 creatures.
  constexpr int kTemplates = 300;
  std::vector<gfftest::Struct> creatures;
  std::vector<restest::File> files;
  std::vector<std::string> names;
  std::vector<gfftest::Struct> templates;
  for (int i = 0; i < kTemplates; ++i) {
    // names, templates and files are filled in step, so index i means the same creature in each of
    // them; the modulo lookups below rely on that.
    names.push_back("gob" + std::to_string(i));
    templates.push_back(Template({ExoString("Tag", "NEW" + std::to_string(i))}));
    files.push_back(GffFile(names.back() + ".utc", templates.back(), "UTC "));
  }
  // The first round fills positions 0 to 299 and the second 300 to 599, so 299 other templates are
  // used between the two instances of one name.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kTemplates; ++i) {
      creatures.push_back(Instance(names[i], {ExoString("Tag", "OLD")}));
    }
  }
  AddOneAreaModule(AreaGit({{"Creature List", creatures}}), files);

  ProgramResult result = Run(Arguments(names, {"creature"}));
  EXPECT_EQ(result.exit_status, 0);
  std::string lines;
  std::vector<std::string> expected;
  // Position j belongs to template j % 300. For example, creature 301 is the second gob1 and must
  // end with the tag NEW1, while its printed number remains 301.
  for (std::size_t j = 0; j < creatures.size(); ++j) {
    lines += RefreshingLine(static_cast<unsigned>(j), "creature", names[j % kTemplates], "utc");
    expected.push_back(Describe(Refreshed(creatures[j], templates[j % kTemplates])));
  }
  EXPECT_EQ(result.output, Log(lines));
  EXPECT_EQ(InstancesOf("Creature List"), expected);
}

// Lights come from .ult blueprints and encounters from .ute ones; the
// encounter kind is visited last, after the kinds that were there before it.
TEST_F(AreaRefreshTest, LightsAndEncountersAreRefreshedFromTheirBlueprints) {
  gfftest::Struct light = Instance("lt_white", {ExoString("Tag", "OLD_LIGHT"), Byte("Range", 2)});
  gfftest::Struct encounter =
      Instance("enc_wolves", {ExoString("Tag", "OLD_ENC"), Int("MaxCreatures", 2)});
  gfftest::Struct goblin = Instance("gob01", {ExoString("Tag", "OLD")});
  gfftest::Struct light_template = Template({ExoString("Tag", "WHITE"), Byte("Range", 8)});
  // Active exists only in the template, so the refreshed encounter gains Tag and MaxCreatures from
  // it but no third field.
  gfftest::Struct encounter_template =
      Template({ExoString("Tag", "WOLVES"), Int("MaxCreatures", 6), Byte("Active", 1)});
  gfftest::Struct goblin_template = Template({ExoString("Tag", "NEW")});
  // The lists are written in an order that differs from the one the kinds are visited in, and an
  // unnamed light comes first, which makes lt_white number 1.
  const gfftest::Struct git = AreaGit({{"Encounter List", {encounter}},
                                       {"Creature List", {goblin}},
                                       {"LightList", {Instance("other", {}), light}}});
  const std::vector<restest::File> templates = {
      GffFile("lt_white.ult", light_template, "ULT "),
      GffFile("enc_wolves.ute", encounter_template, "UTE "),
      GffFile("gob01.utc", goblin_template, "UTC ")};
  const std::string expected = Log(RefreshingLine(1, "light", "lt_white", "ult") +
                                   RefreshingLine(0, "creature", "gob01", "utc") +
                                   RefreshingLine(0, "encounter", "enc_wolves", "ute"));

  // The explicit list is in reverse of the expected order, and "all" must give the same output as
  // naming the three kinds.
  for (const std::vector<std::string>& types :
       {std::vector<std::string>{"encounter", "creature", "light"},
        std::vector<std::string>{"all"}}) {
    // The first pass left refreshed instances on disk. Removing the directory makes the second
    // pass start from the original files and not from its predecessor's results.
    testfs::RemoveTree(ModuleDirectory());
    AddOneAreaModule(git, templates);
    ProgramResult result = Run(Arguments({"lt_white", "enc_wolves", "gob01"}, types));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, expected) << types[0];
    EXPECT_EQ(InstancesOf("LightList"),
              (std::vector<std::string>{Describe(Instance("other", {})),
                                        Describe(Refreshed(light, light_template))}));
    EXPECT_EQ(InstancesOf("Encounter List"),
              std::vector<std::string>{Describe(Refreshed(encounter, encounter_template))});
    EXPECT_EQ(InstancesOf("Creature List"),
              std::vector<std::string>{Describe(Refreshed(goblin, goblin_template))});
  }
}

TEST_F(AreaRefreshTest, TemplateThatCannotBeCopiedLeavesTheInstanceAsRead) {
  // The first two fields copy; the third has a type that cannot be copied.
  gfftest::Struct broken = Template({ExoString("Tag", "NEW"), Int("CurrentHitPoints", 40),
                                     gfftest::RawField(16, "Odd", {1, 2, 3, 4})});
  // Odd has to exist on the instance as well, because a field found only in the template is not
  // taken over. With it present, the refresh must copy the template's Odd and runs into the
  // failure after Tag and CurrentHitPoints.
  gfftest::Struct instance =
      Instance("broken01", {ExoString("Tag", "OLD"), Int("CurrentHitPoints", 4), Byte("Odd", 0)});
  gfftest::Struct goblin = Instance("gob01", {ExoString("Tag", "OLD")});
  gfftest::Struct tmpl = Template({ExoString("Tag", "NEW")});
  AddOneAreaModule(AreaGit({{"Creature List", {instance, goblin}}}),
                   {GffFile("broken01.utc", broken, "UTC "), GffFile("gob01.utc", tmpl, "UTC ")});

  ProgramResult result = Run(Arguments({"broken01", "gob01"}, {"creature"}));
  // The failure has its own warning, different from the one for a missing template, and the next
  // creature is still processed.
  EXPECT_EQ(result.output,
            Log(RefreshingLine(0, "creature", "broken01", "utc") +
                RefreshingWarning("Failed to retrieve field raw data.", "broken01", "utc") +
                RefreshingLine(1, "creature", "gob01", "utc")));
  // The broken instance is expected with Tag OLD, hit points 4 and its original field order. Two
  // of the three fields could be copied before the error, so this checks that a partial refresh is
  // not written out.
  EXPECT_EQ(InstancesOf("Creature List"),
            (std::vector<std::string>{Describe(instance), Describe(Refreshed(goblin, tmpl))}));
}

TEST_F(AreaRefreshTest, TemplateThatIsNoGffFileGivesTheLoadingWarning) {
  gfftest::Struct instance = Instance("bad01", {ExoString("Tag", "OLD")});
  // The text is 88 bytes long, more than the 56-byte header, so the file is rejected for its
  // version mark and not for being too short.
  AddOneAreaModule(AreaGit({{"Creature List", {instance}}}),
                   {restest::TextFile("bad01.utc", "GFF V9.9" + std::string(80, ' '))});
  ProgramResult result = Run(Arguments({"bad01"}, {"creature"}));
  EXPECT_EQ(result.output,
            Log(RefreshingLine(0, "creature", "bad01", "utc") +
                "WARNING:  Exception 'Unrecognized GFF version.' loading template bad01.utc, "
                "skipping object instance...\n"));
  EXPECT_EQ(InstancesOf("Creature List"), std::vector<std::string>{Describe(instance)});
}

TEST_F(AreaRefreshTest, AreaWithNothingMatchingIsStillRewritten) {
  // The door does have the name door01, but the options ask for gob01 only, so both requested
  // kinds hold instances and none of them matches.
  gfftest::Struct git = AreaGit({{"Creature List", {Instance("other", {ExoString("Tag", "O")})}},
                                 {"Door List", {Instance("door01", {Byte("Locked", 1)})}}});
  // Blocks in an unusual order: the rewrite puts them in the usual one.
  gfftest::EncodeOptions options;
  options.file_type = "GIT ";
  options.order = {gfftest::Block::kListIndices,  gfftest::Block::kFieldData,
                   gfftest::Block::kLabels,       gfftest::Block::kFields,
                   gfftest::Block::kFieldIndices, gfftest::Block::kStructs};
  // The bytes are kept for the comparison after the run. They go into the module directly, since
  // the block order chosen here would be lost if the struct went through the usual area helper.
  const std::vector<std::uint8_t> original = gfftest::Encode(git, options);
  restest::ModuleInfo info;
  info.name = kModuleName;
  info.areas = {"area01"};
  AddModule(info, {GffFile("area01.are", AreaAre("Area One", "AREA01"), "ARE "),
                   {"area01.git", original}});
  // Must be taken before the run, which replaces the file. The description covers the content and
  // not the block layout, so it can stay equal while the bytes change.
  const std::string before = DescribeFile(ModuleFile("area01.git"));

  ProgramResult result = Run(Arguments({"gob01"}, {"creature", "door"}));
  EXPECT_EQ(result.output, Log(""));
  const std::vector<std::uint8_t> after = testfs::ReadFile(ModuleFile("area01.git"));
  // Different bytes with an equal description show that the file was really written again and lost
  // nothing on the way.
  EXPECT_NE(after, original);
  EXPECT_EQ(DescribeFile(ModuleFile("area01.git")), before);
  // The header is fourteen 32-bit numbers, 14 * 4 = 56 bytes, so a struct offset of 56 means the
  // struct block comes first. In the input it came last. The file type reads as 0x20544947 because
  // the bytes G, I, T and space are taken in little-endian order.
  const std::array<std::uint32_t, 14> header = gfftest::ReadHeader(after);
  EXPECT_EQ(header[0], 0x20544947u);  // "GIT "
  EXPECT_EQ(header[2], 56u);          // structs right after the header
}

// An area without a name is only warned about, under its resource name as
// the demand looks it up (lower case); the refresh goes on unnamed.
TEST_F(AreaRefreshTest, AreaWithoutNameIsWarnedAboutAndStillRefreshed) {
  // Only the tag is present. The name is missing altogether, not empty, and that is what triggers
  // the warning.
  gfftest::Struct are;
  are.fields = {ExoString("Tag", "AREA01")};
  gfftest::Struct git =
      AreaGit({{"Creature List", {Instance("gob01", {ExoString("Tag", "OLD")})}}});
  restest::ModuleInfo info;
  info.name = kModuleName;
  // The module's list spells the area with a capital while its files are lower case, so the
  // warning's "area01" shows which spelling is printed.
  info.areas = {"Area01"};
  AddModule(info, {GffFile("area01.are", are, "ARE "), GffFile("area01.git", git, "GIT "),
                   GffFile("gob01.utc", Template({ExoString("Tag", "NEW")}), "UTC ")});

  ProgramResult result = Run(Arguments({"gob01"}, {"creature"}));
  EXPECT_EQ(result.exit_status, 0);
  // Log cannot be used, as the warning falls between the loading lines and the area's line, and
  // that line carries an empty name beside the tag.
  EXPECT_EQ(result.output, LoadingLines(kModuleName) +
                               "Warning: Failed to read area Name for area area01.\n" +
                               UpdatingLine("", "AREA01") +
                               RefreshingLine(0, "creature", "gob01", "utc") + kFinishedLine);
  EXPECT_EQ(
      InstancesOf("Creature List"),
      std::vector<std::string>{Describe(Refreshed(Instance("gob01", {ExoString("Tag", "OLD")}),
                                                  Template({ExoString("Tag", "NEW")})))});
}

TEST_F(AreaRefreshTest, TemplatesAreFoundInEveryPlaceWithTheGamesPrecedence) {
  // The numeric value doubles as a marker: each copy of the template gets the tag FROM plus this
  // number, so an instance tagged FROM5 was refreshed from the kHomePwc copy.
  enum Place {
    kModuleDir,
    kHakA,
    kHakB,
    kHomeOverride,
    kInstallOverride,
    kHomePwc,
    kHomeZip,
    kInstallZip
  };
  // places says where copies of gob01.utc are put; their order within the list has no effect on
  // which copy should win.
  struct Case {
    std::vector<Place> places;
    Place winner;
  };
  // Read together, the cases give two chains. The install override beats the home override, which
  // beats the home pwc, which beats the module directory. The first hak beats the second, which
  // beats the module directory as well. Below the module directory come the zips, install before
  // home.
  const Case cases[] = {
      {{kModuleDir}, kModuleDir},
      {{kModuleDir, kHakB}, kHakB},
      {{kHakB, kHakA}, kHakA},  // the first hak of the module's list
      {{kModuleDir, kHomePwc}, kHomePwc},
      {{kModuleDir, kHomePwc, kHomeOverride}, kHomeOverride},
      {{kHomeOverride, kInstallOverride}, kInstallOverride},
      {{kInstallZip, kModuleDir}, kModuleDir},
      {{kHomeZip}, kHomeZip},
      {{kHomeZip, kInstallZip}, kInstallZip},
      {{kInstallZip, kHakA}, kHakA},
  };
  gfftest::Struct instance = Instance("gob01", {ExoString("Tag", "OLD")});
  for (const Case& c : cases) {
    TempDir scratch;
    // Copies from an earlier case would still be found and could win over the ones under test, so
    // each case gets an empty tree.
    restest::GameTree tree(scratch.path());
    tree.AddDialogTlk({"x"});
    auto tmpl = [](Place place) {
      return GffFile("gob01.utc", Template({ExoString("Tag", "FROM" + std::to_string(place))}),
                     "UTC ");
    };
    std::vector<restest::File> module_files =
        AreaFiles("area01", "Area One", "AREA01", AreaGit({{"Creature List", {instance}}}));
    restest::ModuleInfo info;
    info.name = kModuleName;
    info.areas = {"area01"};
    // The order of this list decides between the haks: hak_a comes first, so its copy wins when
    // both have one.
    info.haks = {"hak_a", "hak_b"};
    module_files.push_back(restest::ModuleIfoFile(info));
    // Both haks are named by the module and created in every case, so each gets a filler entry and
    // is not left empty when the case puts no template in it.
    std::vector<restest::File> hak_a = {restest::TextFile("filler.txt", "a")};
    std::vector<restest::File> hak_b = {restest::TextFile("filler.txt", "b")};
    // Copies for the module and the haks are only collected here and written after the loop; those
    // for the overrides, the pwc and the zips go straight into the tree.
    for (Place place : c.places) {
      switch (place) {
        case kModuleDir:
          module_files.push_back(tmpl(place));
          break;
        case kHakA:
          hak_a.push_back(tmpl(place));
          break;
        case kHakB:
          hak_b.push_back(tmpl(place));
          break;
        case kHomeOverride:
          tree.AddOverrideFiles(restest::Root::kHome, {tmpl(place)});
          break;
        case kInstallOverride:
          tree.AddOverrideFiles(restest::Root::kInstall, {tmpl(place)});
          break;
        case kHomePwc:
          tree.AddPwcFiles(restest::Root::kHome, {tmpl(place)});
          break;
        case kHomeZip:
          tree.AddDataZip(restest::Root::kHome, "t.zip", {tmpl(place)});
          break;
        case kInstallZip:
          tree.AddDataZip(restest::Root::kInstall, "t.zip", {tmpl(place)});
          break;
      }
    }
    tree.AddModuleDirectory(restest::Root::kHome, kModule, module_files);
    // The haks lie under different roots, hak_a in home and hak_b in install, so the cases also
    // show that a hak is found in either.
    tree.AddHak(restest::Root::kHome, "hak_a", hak_a);
    tree.AddHak(restest::Root::kInstall, "hak_b", hak_b);

    ProgramResult result =
        RunProgram(KESTRANE_BINARY,
                   {"-module", kModule, "-home", tree.home(), "-installdir", tree.install(),
                    "-template", "gob01", "-objecttype", "creature"},
                   tmp_);
    EXPECT_EQ(result.output, Log(RefreshingLine(0, "creature", "gob01", "utc")))
        << "winner " << c.winner;
    // Built by hand and not with Refreshed: the instance's other fields stay in front and the
    // replaced Tag goes to the end, carrying the winner's number.
    gfftest::Struct expected = Instance("gob01", {});
    expected.fields.push_back(ExoString("Tag", "FROM" + std::to_string(c.winner)));
    EXPECT_EQ(DescribeList(tree.home() + "/Modules/" + kModule + "/area01.git", "Creature List"),
              std::vector<std::string>{Describe(expected)})
        << "winner " << c.winner;
    // Nothing may remain in tmp_ after a run, whichever kind of place or archive the template was
    // read from.
    EXPECT_EQ(testfs::ListNames(tmp_), std::vector<std::string>{});
  }
}

TEST_F(AreaRefreshTest, FirstGameLayoutReadsSixteenCharacterNames) {
  // The length matters: the name fills its 16-character slot completely, so a reader that waits
  // for a terminator or drops the last character would not find the template.
  const std::string name = "abcdefghijklmnop";  // 16 characters, no terminator in the archive
  gfftest::Struct instance = Instance(name, {ExoString("Tag", "OLD")});
  gfftest::Struct tmpl = Template({ExoString("Tag", "NEW")});
  // No template goes into the module itself, so the hak is the one place it can come from and a
  // refresh proves that the archive was read.
  AddOneAreaModule(AreaGit({{"Creature List", {instance}}}), {}, {"nwn1hak"});
  // The last argument sets the width of the names in the archive, which has to agree with the
  // layout that the -nwn1 option selects below.
  tree_.AddHak(restest::Root::kHome, "nwn1hak", {GffFile(name + ".utc", tmpl, "UTC ")}, 16);

  ProgramResult result = Run(Arguments({name}, {"creature"}, {"-nwn1"}));
  EXPECT_EQ(result.output, Log(RefreshingLine(0, "creature", name, "utc")));
  EXPECT_EQ(InstancesOf("Creature List"),
            std::vector<std::string>{Describe(Refreshed(instance, tmpl))});
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
