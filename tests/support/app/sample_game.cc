#include "support/app/sample_game.h"

#include "support/app/area_fixtures.h"
#include "support/common/temp_dir.h"
#include "support/gff/gff_encoder.h"
#include "support/gff/gff_json_encoder.h"
#include "support/resman/game_tree.h"

namespace kestrane {

namespace apptest {

namespace {

using gfftest::Byte;
using gfftest::ExoString;
using gfftest::Float;
using gfftest::Int;
using gfftest::ListField;
using gfftest::LocString;
using gfftest::Word;

// The value with all bits set means that a localized string has no talk table entry and carries
// its own text.
constexpr std::uint32_t kNoStrRef = 0xFFFFFFFF;
// Bit of a STRREF that selects the module's own talk table.
constexpr std::uint32_t kCustomTlk = 0x01000000;

// The text is stored under string ID 0, with no STRREF, so it reads the same whatever talk tables
// are present.
gfftest::Field Name(const std::string& label, const std::string& text) {
  return LocString(label, kNoStrRef, {{0, text}});
}

// Builds one entry of a ClassList, not the whole list: ClassList(4, 3) is class 4 at level 3, and
// the caller wraps it in a ListField.
gfftest::Struct ClassList(std::int32_t class_id, std::uint16_t level) {
  gfftest::Struct entry;
  entry.type = 2;
  entry.fields = {Int("Class", class_id), Word("ClassLevel", level)};
  return entry;
}

// Holds just the fields it is given; no caller here passes a TemplateResRef, so a template is
// known by its file name.
gfftest::Struct Template(std::vector<gfftest::Field> fields) {
  gfftest::Struct root;
  root.fields = std::move(fields);
  return root;
}

std::vector<gfftest::Field> Position(float x, float y) {
  return {Float("XPosition", x), Float("YPosition", y)};
}

// Appends the fields of b after those of a and keeps both orders. Labels are not compared, so a
// label present in both would appear twice.
std::vector<gfftest::Field> Join(std::vector<gfftest::Field> a, std::vector<gfftest::Field> b) {
  for (gfftest::Field& field : b) a.push_back(std::move(field));
  return a;
}

// Holds a mix of cases in one area. The guard has 10 hit points against 30 in its template and the
// door has 15 HP against 40, so a refresh has something to change. ghost01 is asked for but has no
// template file, peasant01 is not asked for, and the light and the sound are of types the
// arguments leave out.
gfftest::Struct GateGit() {
  return AreaGit({
      {"Creature List",
       {Instance("guard01", Join({ExoString("Tag", "GUARD"), Name("FirstName", "Guard"),
                                  Int("CurrentHitPoints", 10)},
                                 Position(4, 12))),
        Instance("goblin01", Join({ExoString("Tag", "GOBLIN"), Name("FirstName", "Goblin"),
                                   Int("CurrentHitPoints", 5)},
                                  Position(20, 3))),
        Instance("ghost01", Join({ExoString("Tag", "GHOST")}, Position(9, 9))),
        Instance("peasant01", Join({ExoString("Tag", "PEASANT")}, Position(2, 2)))}},
      {"Door List",
       {Instance("door_oak", Join({ExoString("Tag", "GATE_DOOR"), Name("LocName", "Door"),
                                   Word("HP", 15), Byte("Locked", 0)},
                                  Position(10, 0)))}},
      {"Placeable List",
       {Instance("chest01", Join({ExoString("Tag", "GATE_CHEST"), Name("LocName", "Chest"),
                                  Byte("HasInventory", 0)},
                                 Position(6, 14)))}},
      {"WaypointList", {Instance("wp_gate", Join({ExoString("Tag", "WP_GATE")}, Position(1, 1)))}},
      {"LightList", {Instance("torch01", Position(5, 5))}},
      {"SoundList", {Instance("snd_wind", Position(0, 0))}},
  });
}

// Two goblins share one template, so the same template is applied twice in one area. The merchant
// has a MarkUp of 100 against 120 and lacks the template's MarkDown. sword01 does have a template
// file, but the arguments name neither it nor its type.
gfftest::Struct KeepGit() {
  return AreaGit({
      {"Creature List",
       {Instance("goblin01",
                 Join({ExoString("Tag", "GOBLIN"), Int("CurrentHitPoints", 5)}, Position(30, 31))),
        Instance("goblin01", Join({ExoString("Tag", "GOBLIN"), Int("CurrentHitPoints", 5)},
                                  Position(32, 30)))}},
      {"StoreList",
       {Instance("merchant01",
                 Join({ExoString("Tag", "MERCHANT"), Int("MarkUp", 100)}, Position(40, 40)))}},
      {"List", {Instance("sword01", Position(41, 40))}},
      {"TriggerList", {Instance("trg_alarm", Position(35, 35))}},
      {"StaticCameraList", {Instance("cam_keep", Position(36, 36))}},
  });
}

// Only chest01 and the goblin are named in the arguments; stump01 is a placeable, a chosen type,
// but its template is not. The chest uses the same template as the one at the gate, but starts
// without LocName and Plot.
gfftest::Struct WoodsGit() {
  return AreaGit({
      {"TreeList", {Instance("tree_oak", Position(50, 50))}},
      {"EnvironmentList", {Instance("rock01", Position(51, 50))}},
      {"PlacedFXList", {Instance("fx_fog", Position(52, 50))}},
      {"Encounter List", {Instance("enc_wolves", Position(56, 50))}},
      {"Placeable List",
       {Instance("stump01", Position(53, 50)),
        Instance("chest01", Join({ExoString("Tag", "WOODS_CHEST"), Byte("HasInventory", 0)},
                                 Position(54, 50)))}},
      // Toolsets store names in any case; the game looks them up in lower case.
      {"Creature List",
       {Instance("Goblin01", Join({ExoString("Tag", "GOBLIN"), Name("FirstName", "Goblin")},
                                  Position(55, 50)))}},
  });
}

// An area whose name comes from a talk table through a STRREF.
restest::File AreaWithStrRefName(const std::string& area, std::uint32_t str_ref,
                                 const std::string& tag) {
  // The name holds no text of its own, so it can be read only through the talk table.
  gfftest::Struct are;
  are.fields = {LocString("Name", str_ref, {}), ExoString("Tag", tag)};
  return GffFile(area + ".are", are, "ARE ");
}

// The goblin starts at 4 hit points, while the base game's template has 5 and the patch has 7, so
// the refreshed value shows which archive was read. The tavernkeeper has no hit points field at
// all and its template has 20.
gfftest::Struct TavernGit() {
  return AreaGit({
      {"Creature List",
       {Instance("nw_goblina", Join({ExoString("Tag", "NW_GOBLINA"), Name("FirstName", "Goblin"),
                                     Int("CurrentHitPoints", 4)},
                                    Position(3, 4))),
        Instance("x1_wolf",
                 Join({ExoString("Tag", "X1_WOLF"), Int("CurrentHitPoints", 8)}, Position(7, 2))),
        Instance("tavernkeeper", Join({ExoString("Tag", "KEEPER")}, Position(1, 1)))}},
      {"Placeable List",
       {Instance("nw_plc_chest1",
                 Join({ExoString("Tag", "CHEST"), Byte("HasInventory", 0)}, Position(5, 5)))}},
  });
}

// The first game's installation in its classic layout: the base game's
// chitin.key, an expansion's xp1.key and patch.key, each with one BIF under
// data/. The patch brings a newer goblin that hides the base game's.
void WriteFirstGameSample(const std::string& root) {
  // Both directories are cleared first, so files left from an earlier run cannot take part in the
  // lookups.
  testfs::RemoveTree(root + "/home");
  testfs::RemoveTree(root + "/install");
  restest::GameTree tree(root);
  // The base game's goblin, with 5 hit points and one level. Its chest is called NW_CHEST here and
  // CHEST in the area, so the two tags can be told apart.
  tree.AddKeyArchive(
      "chitin", "templates",
      {GffFile("nw_goblina.utc",
               Template({ExoString("Tag", "NW_GOBLINA"), Name("FirstName", "Goblin"),
                         Int("CurrentHitPoints", 5), ListField("ClassList", {ClassList(1, 1)})}),
               "UTC "),
       GffFile("nw_plc_chest1.utp",
               Template({ExoString("Tag", "NW_CHEST"), Name("LocName", "Treasure Chest"),
                         Byte("HasInventory", 1)}),
               "UTP ")});
  tree.AddKeyArchive(
      "xp1", "xp1",
      {GffFile("x1_wolf.utc", Template({ExoString("Tag", "X1_WOLF"), Int("CurrentHitPoints", 13)}),
               "UTC ")});
  // Uses the same resource name as the base game's goblin on purpose; its 7 hit points and second
  // level tell the two copies apart.
  tree.AddKeyArchive(
      "patch", "patch",
      {GffFile("nw_goblina.utc",
               Template({ExoString("Tag", "NW_GOBLINA"), Name("FirstName", "Goblin Scout"),
                         Int("CurrentHitPoints", 7), ListField("ClassList", {ClassList(1, 2)})}),
               "UTC ")});

  restest::ModuleInfo info;
  info.name = "First Game Sample";
  info.areas = {"tavern"};
  std::vector<restest::File> module = {restest::ModuleIfoFile(info)};
  for (restest::File& file : AreaFiles("tavern", "Tavern", "AREA_TAVERN", TavernGit())) {
    module.push_back(std::move(file));
  }
  // A template in the module directory itself, beside those that come from the key archives.
  module.push_back(GffFile("tavernkeeper.utc",
                           Template({ExoString("Tag", "KEEPER"), Int("CurrentHitPoints", 20)}),
                           "UTC "));
  tree.AddModuleDirectory(restest::Root::kHome, kFirstGameSampleModule, module);
}

}  // namespace

namespace {

// The module as a source tree kept under version control: each resource as
// src/<ext>/<name>.<ext>.json, but for one template left in binary form.
void WriteJsonTree(const std::string& directory, const std::vector<restest::File>& module) {
  testfs::RemoveTree(directory);
  for (const restest::File& file : module) {
    const std::string extension = file.name.substr(file.name.rfind('.') + 1);
    const std::string folder = directory + "/src/" + extension;
    testfs::MakeDirectories(folder);
    if (file.name == "merchant01.utm") {
      testfs::WriteFile(folder + "/" + file.name, file.data);
    } else {
      testfs::WriteFile(folder + "/" + file.name + ".json", gfftest::GffToJson(file.data));
    }
  }
}

}  // namespace

void WriteSampleGame(const std::string& root) {
  testfs::RemoveTree(root + "/home");
  testfs::RemoveTree(root + "/install");
  restest::GameTree tree(root);

  restest::ModuleInfo info;
  info.name = "Sample Module";
  info.custom_tlk = "sample_strings.tlk";
  info.haks = {"sample_hak"};
  info.areas = {"gate", "keep", "woods"};
  std::vector<restest::File> module = {restest::ModuleIfoFile(info)};
  for (restest::File& file : AreaFiles("gate", "Castle Gate", "AREA_GATE", GateGit())) {
    module.push_back(std::move(file));
  }
  module.push_back(AreaWithStrRefName("keep", 5, "AREA_KEEP"));
  module.push_back(GffFile("keep.git", KeepGit(), "GIT "));
  module.push_back(AreaWithStrRefName("woods", kCustomTlk | 1, "AREA_WOODS"));
  module.push_back(GffFile("woods.git", WoodsGit(), "GIT "));

  // Templates in the module directory.
  module.push_back(
      GffFile("guard01.utc",
              Template({ExoString("Tag", "GATE_GUARD"), Name("FirstName", "Gate Guard"),
                        Int("CurrentHitPoints", 30), Int("Appearance_Type", 6),
                        ListField("ClassList", {ClassList(4, 3)})}),
              "UTC "));
  // An older goblin that the hak's copy hides.
  module.push_back(GffFile("goblin01.utc",
                           Template({ExoString("Tag", "OLD_GOBLIN"), Int("CurrentHitPoints", 1)}),
                           "UTC "));
  module.push_back(
      GffFile("merchant01.utm",
              Template({ExoString("Tag", "KEEP_MERCHANT"), Name("LocName", "Travelling Merchant"),
                        Int("MarkUp", 120), Int("MarkDown", 40)}),
              "UTM "));
  tree.AddModuleDirectory(restest::Root::kHome, kSampleModule, module);
  WriteJsonTree(root + "/jsontree", module);

  tree.AddHak(
      restest::Root::kHome, "sample_hak",
      {GffFile("goblin01.utc",
               Template({ExoString("Tag", "GOBLIN_RAIDER"), Name("FirstName", "Goblin Raider"),
                         Int("CurrentHitPoints", 12), ListField("ClassList", {ClassList(1, 2)})}),
               "UTC ")},
      32);
  tree.AddOverrideFiles(
      restest::Root::kHome,
      {GffFile("door_oak.utd",
               Template({ExoString("Tag", "OAK_DOOR"), Name("LocName", "Oak Door"), Word("HP", 40),
                         Byte("Locked", 1)}),
               "UTD ")});
  tree.AddOverrideFiles(
      restest::Root::kInstall,
      {GffFile("sword01.uti", Template({ExoString("Tag", "SWORD"), Name("LocName", "Sword")}),
               "UTI ")});
  tree.AddDataZip(restest::Root::kInstall, "templates.zip",
                  {GffFile("chest01.utp",
                           Template({ExoString("Tag", "OLD_CHEST"), Name("LocName", "Old Chest"),
                                     Byte("HasInventory", 1), Byte("Plot", 0)}),
                           "UTP ")});
  tree.AddDialogTlk({"", "", "", "", "", "Castle Keep"});
  tree.AddTalkTable(restest::Root::kHome, "sample_strings", {"Sample Module", "Whispering Woods"});

  WriteFirstGameSample(root + "/nwn1");
}

// Names ghost01 although no such template is written, so a run also meets a template it cannot
// locate. Of the kinds of object in the areas, only creatures, doors, placeables and stores are
// chosen; the rest should come through as they were.
std::vector<std::string> SampleGameArguments(const std::string& root) {
  return {"-home",       root + "/home", "-installdir", root + "/install", "-module",
          kSampleModule, "-template",    "guard01",     "-template",       "goblin01",
          "-template",   "ghost01",      "-template",   "door_oak",        "-template",
          "chest01",     "-template",    "merchant01",  "-objecttype",     "creature",
          "-objecttype", "door",         "-objecttype", "placeable",       "-objecttype",
          "store"};
}

std::vector<std::string> SampleJsonTreeArguments(const std::string& root) {
  std::vector<std::string> arguments = SampleGameArguments(root);
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "-module") {
      arguments[i] = "-sourcetree";
      arguments[i + 1] = root + "/jsontree";
    }
  }
  return arguments;
}

// Points at the tree under nwn1, which WriteSampleGame writes along with the main one. The -nwn1
// switch stands alone, while the other options each take the value after them.
std::vector<std::string> FirstGameSampleArguments(const std::string& root) {
  return {"-nwn1",
          "-home",
          root + "/nwn1/home",
          "-installdir",
          root + "/nwn1/install",
          "-module",
          kFirstGameSampleModule,
          "-template",
          "nw_goblina",
          "-template",
          "x1_wolf",
          "-template",
          "nw_plc_chest1",
          "-template",
          "tavernkeeper",
          "-objecttype",
          "creature",
          "-objecttype",
          "placeable"};
}

}  // namespace apptest

}  // namespace kestrane
