// Speed and peak memory of reading an area instance file into a writer tree
// and committing it back, on generated .git-like files of about 1 MB and
// 20 MB: thousands of placed objects in the instance lists, nested item,
// class, feat, skill and variable lists, every field type.
//
// Peak memory is measured in a fresh process (this program started again
// with --measure-peak FILE), so that the generator's own allocations do not
// count: the figure is the growth of the resident set over the process's
// size before it opens the file, relative to the file's size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gff/gff_reader.h"
#include "gff/gff_serializer.h"
#include "gff/gff_write_context.h"
#include "gff/gff_writer.h"
#include "support/common/temp_dir.h"
#include "support/gff/gff_encoder.h"

using namespace kestrane;

namespace {

using gfftest::Field;
using gfftest::Struct;

// ---------------------------------------------------------------------------
// Generator

class Random {
 public:
  // Advances a 64-bit linear congruential generator; unsigned overflow wraps, which is the modulus
  // 2^64. The shift drops the low 33 bits, the weakest ones in such a generator, so the result has
  // 31 bits and stays below 2^31.
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // The result lies in 0 to n - 1, so n must not be zero. Callers that need at least one of
  // something add the minimum themselves, as in 1 + Below(3) for 1 to 3.
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }
  // Despite the name the range is 0 to 99.999 in steps of 0.001: a draw with remainder 12345 gives
  // 12.345.
  float Unit() { return static_cast<float>(Next() % 100000) / 1000.0f; }
  // The suffix is 0 to 999 without padding, so names repeat once many objects are drawn. The
  // longest stems used here have 13 letters, which gives at most 16 characters.
  std::string Name(const char* stem) { return std::string(stem) + std::to_string(Below(1000)); }
  // Adds whole words until the length is reached, so the text can run over by up to 6 characters:
  // the longest entries have 7, counting the trailing space.
  std::string Text(std::size_t length) {
    // Each row holds 8 bytes, so an entry can have 7 characters and its terminator. The table has
    // 11 entries, and the bound passed to Below must change with it.
    static const char kWords[][8] = {"the ", "old ",   "goblin ", "stands ", "guard ", "over ",
                                     "a ",   "dusty ", "chest ",  "of ",     "gold. "};
    std::string text;
    while (text.size() < length) text += kWords[Below(11)];
    return text;
  }

 private:
  // The fixed seed makes the generated files the same on every run, so figures from different runs
  // are measured on equal input.
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// Takes the fields by value and moves them into the struct. A braced list builds the vector in
// place, while a named vector such as the creature's is copied at the call.
Struct Make(std::uint32_t type, std::vector<Field> fields) {
  Struct s;
  s.type = type;
  s.fields = std::move(fields);
  return s;
}

// Builds a single entry of a variable list; Vars makes the list. Elements of a braced list are
// evaluated from left to right, so the name is drawn before the value with any compiler and the
// random sequence stays reproducible.
Struct VarTable(Random& r) {
  return Make(0, {gfftest::ExoString("Name", r.Name("nVar")), gfftest::Dword("Type", 1),
                  gfftest::Int("Value", static_cast<std::int32_t>(r.Below(100)))});
}

// Gives 0 to 3 entries. The count is drawn once, in the loop's initializer, before the entries
// draw their own values from the same generator.
std::vector<Struct> Vars(Random& r) {
  std::vector<Struct> vars;
  for (std::uint32_t i = r.Below(4); i > 0; --i) vars.push_back(VarTable(r));
  return vars;
}

// The caller chooses the struct type because it differs by list: a single bit for equipped items,
// 0 for carried and loose ones, a running number inside placeables.
Struct Item(Random& r, std::uint32_t type) {
  std::vector<Struct> properties;
  // An item has one to three properties, so this nested list is never empty, unlike the variable
  // list beside it.
  for (std::uint32_t i = 1 + r.Below(3); i > 0; --i) {
    properties.push_back(
        Make(0, {gfftest::Word("PropertyName", 6), gfftest::Word("Subtype", 0),
                 gfftest::Byte("CostTable", 2), gfftest::Word("CostValue", 1),
                 gfftest::Byte("Param1", 255), gfftest::Byte("Param1Value", 0),
                 gfftest::Byte("ChanceAppear", 100), gfftest::Byte("Useable", 1)}));
  }
  // Two localized strings are written, one with a single text and one with none, so both forms
  // occur in each item. The variables are drawn last, after the names and numbers above them in
  // the list.
  return Make(
      type,
      {gfftest::ResRefField("TemplateResRef", r.Name("nw_wswls")),
       gfftest::ExoString("Tag", r.Name("ITEM_")),
       gfftest::LocString("LocalizedName", 0xFFFFFFFF, {{0, "Longsword"}}),
       gfftest::LocString("Description", 0xFFFFFFFF, {}), gfftest::Dword("BaseItem", r.Below(100)),
       gfftest::Word("StackSize", 1), gfftest::Byte("Charges", 0),
       gfftest::Dword("Cost", r.Below(5000)), gfftest::Byte("Identified", 1),
       gfftest::Byte("Plot", 0), gfftest::Byte("Stolen", 0), gfftest::Byte("Cursed", 0),
       gfftest::Word("Repos_PosX", 0), gfftest::Word("Repos_PosY", 0), gfftest::Byte("Dropable", 1),
       gfftest::Byte("Pickpocketable", 1), gfftest::ListField("PropertiesList", properties),
       gfftest::ListField("VarTable", Vars(r))});
}

// Builds the largest and deepest object of the file: flat fields first, then the nested lists. The
// order of the calls to the generator decides the content of all objects that follow, so moving
// one line changes the rest of the file.
Struct Creature(Random& r) {
  std::vector<Field> f = {
      gfftest::ExoString("Tag", r.Name("GOBLIN_")),
      gfftest::ResRefField("TemplateResRef", r.Name("c_goblin")),
      gfftest::LocString("FirstName", 0xFFFFFFFF, {{0, "Goblin"}}),
      gfftest::LocString("LastName", 0xFFFFFFFF, {}),
      gfftest::LocString("Description", 0xFFFFFFFF, {{0, r.Text(40 + r.Below(200))}}),
      gfftest::ResRefField("Conversation", r.Name("dlg_")),
  };
  // Adds thirteen script names, each drawn separately, so a creature carries many short strings
  // that mostly differ from one another.
  for (const char* script :
       {"ScriptAttacked", "ScriptDamaged", "ScriptDeath", "ScriptDialogue", "ScriptDisturbed",
        "ScriptEndRound", "ScriptHeartbeat", "ScriptOnBlocked", "ScriptOnNotice", "ScriptRested",
        "ScriptSpawn", "ScriptSpellAt", "ScriptUserDefine"}) {
    f.push_back(gfftest::ResRefField(script, r.Name("nw_c2_default")));
  }
  // One loop fills scores, flags and rates alike with 0 to 29. The values need not make sense in a
  // game; what counts is the number of fields and their type.
  for (const char* byte : {"Str",
                           "Dex",
                           "Con",
                           "Int",
                           "Wis",
                           "Cha",
                           "Race",
                           "Gender",
                           "GoodEvil",
                           "LawfulChaotic",
                           "PerceptionRange",
                           "NaturalAC",
                           "fortbonus",
                           "refbonus",
                           "willbonus",
                           "Plot",
                           "IsImmortal",
                           "NoPermDeath",
                           "Disarmable",
                           "Interruptable",
                           "Lootable",
                           "IsPC",
                           "BodyBag",
                           "StartingPackage",
                           "MovementRate",
                           "DecayTime"}) {
    f.push_back(gfftest::Byte(byte, static_cast<std::uint8_t>(r.Below(30))));
  }
  for (const char* word :
       {"Appearance_Type", "PortraitId", "SoundSetFile", "FactionID", "WalkRate", "Tail"}) {
    // The draw stays below 60000, so it fits in 16 bits and the cast loses nothing.
    f.push_back(gfftest::Word(word, static_cast<std::uint16_t>(r.Below(60000))));
  }
  // RawField takes the type number and the value's bytes as they are to be stored. The low byte
  // comes first, so {20, 0} is the 16-bit value 20.
  f.push_back(gfftest::RawField(3, "HitPoints", {20, 0}));
  f.push_back(gfftest::RawField(3, "CurrentHitPoints", {20, 0}));
  f.push_back(gfftest::RawField(3, "MaxHitPoints", {20, 0}));
  f.push_back(gfftest::RawField(1, "Deity", {0}));
  f.push_back(gfftest::Dword("Experience", r.Below(100000)));
  f.push_back(gfftest::Int("Gold", static_cast<std::int32_t>(r.Below(500))));
  for (const char* position :
       {"XPosition", "YPosition", "ZPosition", "XOrientation", "YOrientation", "ChallengeRating"}) {
    f.push_back(gfftest::Float(position, r.Unit()));
  }
  // The sum is at most 0x7F000000 + 0x7FFFFFFF = 0xFEFFFFFF, so the upper half of this 64-bit
  // value is zero.
  f.push_back(gfftest::Dword64("ObjectId", 0x7F000000ull + r.Next()));
  f.push_back(gfftest::RawField(7, "Int64Field", {1, 2, 3, 4, 5, 6, 7, 8}));
  f.push_back(gfftest::Double("Scale", 1.0));
  // Parentheses matter here: they ask for 12 bytes of value 0x7F, where braces would make a vector
  // of the two bytes 12 and 0x7F.
  f.push_back(gfftest::Void("Tint", std::vector<std::uint8_t>(12, 0x7F)));
  f.push_back(gfftest::RawField(17, "Vector", std::vector<std::uint8_t>(12, 1)));
  // A struct held directly by a field, not through a list, so this kind of nesting is exercised in
  // each creature as well.
  f.push_back(gfftest::StructField(
      "ModelScale",
      Make(0, {gfftest::Float("x", 1), gfftest::Float("y", 1), gfftest::Float("z", 1)})));

  // Zero to five spells. They end up three levels below the creature list: creature, class, then
  // the list of known spells.
  std::vector<Struct> known;
  for (std::uint32_t i = r.Below(6); i > 0; --i) {
    known.push_back(Make(3, {gfftest::Word("Spell", static_cast<std::uint16_t>(r.Below(500))),
                             gfftest::Byte("SpellFlags", 1), gfftest::Byte("SpellMetaMagic", 0)}));
  }
  // Exactly one class per creature. It copies the spell list, which is why the spells have to be
  // complete before this statement.
  std::vector<Struct> classes = {
      Make(2, {gfftest::Int("Class", 4), gfftest::RawField(3, "ClassLevel", {3, 0}),
               gfftest::ListField("KnownList0", known)})};
  // Between 10 and 29 structs with a single field each. Feats are drawn independently, so the same
  // number can occur twice in a list.
  std::vector<Struct> feats;
  for (std::uint32_t i = 10 + r.Below(20); i > 0; --i) {
    feats.push_back(Make(1, {gfftest::Word("Feat", static_cast<std::uint16_t>(r.Below(2000)))}));
  }
  // A fixed count of 28, so the skills alone add 28 one-field structs per creature. Together with
  // the feats they make small structs the bulk of the struct count.
  std::vector<Struct> skills;
  for (int i = 0; i < 28; ++i) {
    skills.push_back(Make(0, {gfftest::Byte("Rank", static_cast<std::uint8_t>(r.Below(10)))}));
  }
  std::vector<Struct> equipped;
  // One to three items whose struct type is a single bit from 1 to 8192 (1 << 13). The bits are
  // drawn independently, so two items can share one.
  for (std::uint32_t i = 1 + r.Below(3); i > 0; --i) equipped.push_back(Item(r, 1u << r.Below(14)));
  std::vector<Struct> carried;
  for (std::uint32_t i = r.Below(3); i > 0; --i) carried.push_back(Item(r, 0));
  f.push_back(gfftest::ListField("ClassList", classes));
  f.push_back(gfftest::ListField("FeatList", feats));
  f.push_back(gfftest::ListField("SkillList", skills));
  // A list without elements is still a field, so the file also contains empty lists, here and in
  // the action list below.
  f.push_back(gfftest::ListField("SpecAbilityList", {}));
  f.push_back(gfftest::ListField("Equip_ItemList", equipped));
  f.push_back(gfftest::ListField("ItemList", carried));
  f.push_back(gfftest::ListField("VarTable", Vars(r)));
  f.push_back(gfftest::ListField("ActionList", {}));
  return Make(4, f);
}

// Builds a placed object with struct type 9. AreaInstances uses it for doors too and then replaces
// the type, so a change here alters both lists.
Struct Placeable(Random& r) {
  std::vector<Field> f = {gfftest::ExoString("Tag", r.Name("PLC_")),
                          gfftest::ResRefField("TemplateResRef", r.Name("plc_chest")),
                          gfftest::LocString("LocName", 0xFFFFFFFF, {{0, "Chest"}}),
                          gfftest::LocString("Description", 0xFFFFFFFF, {})};
  for (const char* script :
       {"OnClosed", "OnDamaged", "OnDeath", "OnDisarm", "OnHeartbeat", "OnInvDisturbed", "OnLock",
        "OnMeleeAttacked", "OnOpen", "OnSpellCastAt", "OnTrapTriggered", "OnUnlock", "OnUsed",
        "OnUserDefined"}) {
    // Below(3) is nonzero in two of three cases, so about two thirds of the scripts are empty. A
    // name is drawn only in the remaining case, which means the number of generator calls varies
    // from object to object.
    f.push_back(gfftest::ResRefField(script, r.Below(3) ? "" : r.Name("x2_plc_")));
  }
  for (const char* byte :
       {"AutoRemoveKey", "CloseLockDC", "Fort",           "Hardness",     "HasInventory",
        "Interruptable", "KeyRequired", "Lockable",       "Locked",       "OpenLockDC",
        "Plot",          "Static",      "TrapDetectable", "TrapDetectDC", "TrapDisarmable",
        "DisarmDC",      "TrapFlag",    "TrapOneShot",    "TrapType",     "Useable",
        "Will"}) {
    // Locks, traps and difficulty numbers all get 0 or 1.
    f.push_back(gfftest::Byte(byte, static_cast<std::uint8_t>(r.Below(2))));
  }
  f.push_back(gfftest::Dword("Appearance", r.Below(400)));
  f.push_back(gfftest::RawField(3, "HP", {15, 0}));
  f.push_back(gfftest::RawField(3, "CurrentHP", {15, 0}));
  for (const char* position : {"X", "Y", "Z", "Bearing"})
    f.push_back(gfftest::Float(position, r.Unit()));
  std::vector<Struct> items;
  // The countdown also serves as struct type: with two items the first has type 2 and the second
  // type 1.
  for (std::uint32_t i = r.Below(3); i > 0; --i) items.push_back(Item(r, i));
  f.push_back(gfftest::ListField("ItemList", items));
  f.push_back(gfftest::ListField("VarTable", Vars(r)));
  return Make(9, f);
}

// The smallest placed object apart from sounds: a flat struct whose only list is the variable
// list, which may be empty.
Struct Waypoint(Random& r) {
  return Make(5, {gfftest::ExoString("Tag", r.Name("WP_")),
                  gfftest::ResRefField("TemplateResRef", "nw_waypoint001"),
                  gfftest::LocString("LocalizedName", 0xFFFFFFFF, {{0, "Waypoint"}}),
                  gfftest::LocString("Description", 0xFFFFFFFF, {}), gfftest::Byte("HasMapNote", 0),
                  gfftest::Byte("MapNoteEnabled", 0), gfftest::Byte("Appearance", 1),
                  gfftest::Float("XPosition", r.Unit()), gfftest::Float("YPosition", r.Unit()),
                  gfftest::Float("ZPosition", r.Unit()), gfftest::Float("XOrientation", 0),
                  gfftest::Float("YOrientation", 1), gfftest::ListField("VarTable", Vars(r))});
}

// Adds an outline of four to eight points, each a struct of three floats, so triggers contribute
// many small structs with values but no strings.
Struct Trigger(Random& r) {
  std::vector<Struct> geometry;
  for (std::uint32_t i = 4 + r.Below(5); i > 0; --i) {
    geometry.push_back(Make(3, {gfftest::Float("PointX", r.Unit()),
                                gfftest::Float("PointY", r.Unit()), gfftest::Float("PointZ", 0)}));
  }
  return Make(
      1, {gfftest::ExoString("Tag", r.Name("TRG_")),
          gfftest::ResRefField("TemplateResRef", r.Name("newtransition")),
          gfftest::LocString("LocalizedName", 0xFFFFFFFF, {{0, "Trigger"}}),
          gfftest::ResRefField("OnClick", ""),
          gfftest::ResRefField("ScriptOnEnter", r.Name("tr_enter")),
          gfftest::ResRefField("ScriptOnExit", ""), gfftest::ResRefField("ScriptHeartbeat", ""),
          gfftest::ExoString("LinkedTo", r.Name("WP_")), gfftest::Byte("LinkedToFlags", 1),
          gfftest::Byte("Type", 0), gfftest::Byte("TrapFlag", 0),
          gfftest::RawField(3, "Cursor", {1, 0}), gfftest::Float("XPosition", r.Unit()),
          gfftest::Float("YPosition", r.Unit()), gfftest::Float("ZPosition", 0),
          gfftest::ListField("Geometry", geometry), gfftest::ListField("VarTable", Vars(r))});
}

// Carries a list of one to four sound names and, unlike the other placed objects, no variable
// list.
Struct Sound(Random& r) {
  std::vector<Struct> sounds;
  for (std::uint32_t i = 1 + r.Below(4); i > 0; --i) {
    sounds.push_back(Make(0, {gfftest::ResRefField("Sound", r.Name("as_an_crow"))}));
  }
  return Make(
      6, {gfftest::ExoString("Tag", r.Name("SND_")),
          gfftest::ResRefField("TemplateResRef", r.Name("snd_")), gfftest::Byte("Active", 1),
          gfftest::Byte("Continuous", 0), gfftest::Byte("Looping", 0), gfftest::Byte("Volume", 127),
          gfftest::Float("MaxDistance", 20), gfftest::Float("MinDistance", 5),
          gfftest::Dword("Interval", 5000), gfftest::Float("XPosition", r.Unit()),
          gfftest::Float("YPosition", r.Unit()), gfftest::Float("ZPosition", r.Unit()),
          gfftest::ListField("Sounds", sounds)});
}

// An area's instance file with |units| groups of placed objects.
Struct AreaInstances(int units) {
  // A new generator for each call starts from the same seed, so the first 20 groups are identical
  // whatever the number of units. The size probe in GenerateFile depends on this to be
  // representative.
  Random r;
  std::vector<Struct> creatures, placeables, waypoints, triggers, sounds, items, doors;
  // Each unit adds ten objects: one creature, three placeables, two waypoints and one each of
  // trigger, sound, item and door. With 50 units the file has 500 placed objects.
  for (int u = 0; u < units; ++u) {
    creatures.push_back(Creature(r));
    for (int i = 0; i < 3; ++i) placeables.push_back(Placeable(r));
    for (int i = 0; i < 2; ++i) waypoints.push_back(Waypoint(r));
    triggers.push_back(Trigger(r));
    sounds.push_back(Sound(r));
    items.push_back(Item(r, 0));
    // A door is a placeable with its struct type changed from 9 to 8, since the two share their
    // fields here.
    Struct door = Placeable(r);
    door.type = 8;
    doors.push_back(door);
  }
  Struct properties =
      Make(100, {gfftest::Dword("AmbientSndDay", 12), gfftest::Dword("AmbientSndNight", 13),
                 gfftest::Byte("AmbientSndDayVol", 64), gfftest::Dword("MusicDay", 4),
                 gfftest::Dword("MusicNight", 5), gfftest::Dword("MusicBattle", 6)});
  return Make(
      0, {gfftest::StructField("AreaProperties", properties),
          gfftest::ListField("Creature List", creatures), gfftest::ListField("Door List", doors),
          gfftest::ListField("Encounter List", {}), gfftest::ListField("List", items),
          gfftest::ListField("Placeable List", placeables), gfftest::ListField("SoundList", sounds),
          gfftest::ListField("StoreList", {}), gfftest::ListField("TriggerList", triggers),
          gfftest::ListField("WaypointList", waypoints)});
}

// Encoded bytes of about |target| bytes.
std::vector<std::uint8_t> GenerateFile(std::size_t target) {
  gfftest::EncodeOptions options;
  options.file_type = "GIT ";
  // Encodes 20 units to learn the size of a unit, then scales linearly. If the probe took 400000
  // bytes, a target of 1048576 would give 20 * 1048576 / 400000 = 52.4, cut to 52 units. Objects
  // vary in size, so the result only comes near the target.
  const std::size_t probe = gfftest::Encode(AreaInstances(20), options).size();
  const int units =
      static_cast<int>(20.0 * static_cast<double>(target) / static_cast<double>(probe));
  // At least one unit is generated, even when the target is smaller than a single unit.
  return gfftest::Encode(AreaInstances(units < 1 ? 1 : units), options);
}

// ---------------------------------------------------------------------------
// Memory figures

std::uint64_t StatusKiB(const char* key) {
  // The lines read have the form of a key, a colon, blanks, a number and kB. A missing key or an
  // unreadable file gives 0.
  std::ifstream status("/proc/self/status");
  std::string line;
  // The colon is part of the prefix so that a key cannot match a longer one that starts with the
  // same letters.
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line)) {
    // stoull skips the blanks before the number and stops at the unit after it.
    if (line.compare(0, prefix.size(), prefix) == 0) return std::stoull(line.substr(prefix.size()));
  }
  return 0;
}

// Runs in the fresh process: open, copy, close, commit, as the area refresh
// does. Prints the resident size before, the peak after the copy and the
// peak after the commit, in KiB.
int MeasurePeak(const std::string& path) {
  const std::uint64_t before = StatusKiB("VmRSS");
  std::ofstream("/proc/self/clear_refs") << "5";  // restart VmHWM from here
  GffWriter writer;
  {
    GffReader reader(path, nullptr);
    writer.InitializeFromReader(reader);
  }
  const std::uint64_t after_copy = StatusKiB("VmHWM");
  if (!writer.Commit(path + ".peak.git", GffFourCC("GIT "), kWriteFlagSequentialize)) return 1;
  const std::uint64_t after_commit = StatusKiB("VmHWM");
  std::printf("%llu %llu %llu\n", static_cast<unsigned long long>(before),
              static_cast<unsigned long long>(after_copy),
              static_cast<unsigned long long>(after_commit));
  return 0;
}

// Describes one generated file. main fills it before the benchmarks run, and they only read it.
struct Input {
  std::string path;
  std::uint64_t size = 0;
  std::uint32_t structs = 0;
  std::uint32_t fields = 0;
  // Growth over the child's size before it opened the file, in KiB. It stays 0 when the child
  // failed or its output could not be read.
  double peak_copy_kib = 0;
  double peak_total_kib = 0;
};

// Held by pointer so that main can create the directory only after the peak-measuring branch has
// been ruled out, and destroy it before returning.
std::unique_ptr<TempDir> g_dir;
// The benchmark arguments index this vector: 0 is the 1 MiB file and 1 the 20 MiB file.
std::vector<Input> g_inputs;

void MeasurePeakInChild(Input* input) {
  // The link is resolved here because inside the command /proc/self would refer to the shell or
  // its child.
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string out = input->path + ".peak.txt";
  const std::string command = "'" + exe + "' --measure-peak '" + input->path + "' > '" + out + "'";
  if (std::system(command.c_str()) != 0) return;
  std::ifstream result(out);
  double before = 0, copy = 0, total = 0;
  // Nothing is stored unless all three numbers were read. For example, 4000 9000 12000 gives a
  // copy peak of 5000 KiB and a total peak of 8000 KiB.
  if (result >> before >> copy >> total) {
    input->peak_copy_kib = copy - before;
    input->peak_total_kib = total - before;
  }
}

// Call it after the timing loop, when the number of iterations is final. Peaks arrive in KiB and
// leave in units of 10^6 bytes: 8000 KiB is reported as 8.192, and for a file of 1048576 bytes as
// a ratio of 7.81.
void SetCounters(benchmark::State& state, const Input& input) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size));
  state.counters["file_MB"] = static_cast<double>(input.size) / 1e6;
  state.counters["structs"] = input.structs;
  state.counters["fields"] = input.fields;
  state.counters["peak_MB"] = input.peak_total_kib * 1024 / 1e6;
  state.counters["peak_x_file"] = input.peak_total_kib * 1024 / static_cast<double>(input.size);
  state.counters["copy_peak_x_file"] = input.peak_copy_kib * 1024 / static_cast<double>(input.size);
}

// ---------------------------------------------------------------------------
// Benchmarks

void BM_InitializeFromReader(benchmark::State& state) {
  const Input& input = g_inputs[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) {
    // Both objects are created and destroyed inside the timed loop, so opening the file and
    // freeing the tree count as well as the copy.
    GffReader reader(input.path, nullptr);
    GffWriter writer;
    writer.InitializeFromReader(reader);
    // Makes the result count as used, so the compiler cannot drop work whose outcome nobody reads.
    benchmark::DoNotOptimize(writer.GetRootStruct().node());
  }
  SetCounters(state, input);
}

void BM_CommitSequentialized(benchmark::State& state) {
  const Input& input = g_inputs[static_cast<std::size_t>(state.range(0))];
  GffWriter writer;
  {
    GffReader reader(input.path, nullptr);
    writer.InitializeFromReader(reader);
  }
  const std::string out = input.path + ".out.git";
  for (auto _ : state) {
    if (!writer.Commit(out, GffFourCC("GIT "), kWriteFlagSequentialize)) {
      state.SkipWithError("Commit failed");
      break;
    }
  }
  SetCounters(state, input);
}

// The area refresh's path: open, copy, close the reader, commit.
void BM_CopyAndCommit(benchmark::State& state) {
  const Input& input = g_inputs[static_cast<std::size_t>(state.range(0))];
  const std::string out = input.path + ".out.git";
  for (auto _ : state) {
    GffWriter writer;
    {
      GffReader reader(input.path, nullptr);
      writer.InitializeFromReader(reader);
    }
    if (!writer.Commit(out, GffFourCC("GIT "), kWriteFlagSequentialize)) {
      state.SkipWithError("Commit failed");
      break;
    }
  }
  SetCounters(state, input);
}

// Laying a tree out in memory, CPU only: through windows of a context
// (windowed:1, as Commit writes) and into the memory of the file itself
// (windowed:0, as Write into a byte vector does), on the same tree.
void BM_Serialize(benchmark::State& state) {
  const Input& input = g_inputs[static_cast<std::size_t>(state.range(0))];
  const bool windowed = state.range(1) != 0;
  GffWriter writer;
  {
    GffReader reader(input.path, nullptr);
    writer.InitializeFromReader(reader);
  }
  GffStructNode* root = writer.GetRootStruct().node();
  root->type = kGffRootStructType;
  std::vector<GffStructNode*> order;
  std::vector<std::uint8_t> bytes;
  for (auto _ : state) {
    bytes.clear();
    GffWriteContext context(&bytes);
    GffSerializer serializer(root, *writer.labels(), &order, GffFourCC("GIT "));
    if (windowed) {
      serializer.WriteFinished(context, false);
    } else {
      bytes.resize(static_cast<std::size_t>(serializer.file_size()));
      serializer.FinishInto(bytes.data(), false);
    }
    benchmark::DoNotOptimize(bytes.data());
  }
  SetCounters(state, input);
}

// Wall-clock rates: a commit waits for its file to reach the disk.
BENCHMARK(BM_InitializeFromReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommitSequentialized)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyAndCommit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Serialize)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"file", "windowed"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Checked before anything else: the child must neither generate files of its own nor hand this
  // option to the benchmark library, which does not know it.
  if (argc == 3 && std::string(argv[1]) == "--measure-peak") return MeasurePeak(argv[2]);

  g_dir = std::make_unique<TempDir>();
  for (std::size_t target : {std::size_t{1} << 20, std::size_t{20} << 20}) {
    Input input;
    // Shifting back by 20 bits turns the target into its number of MiB, which names the files
    // area1mb.git and area20mb.git.
    input.path = g_dir->Join("area" + std::to_string(target >> 20) + "mb.git");
    {
      const std::vector<std::uint8_t> bytes = GenerateFile(target);
      gfftest::WriteFile(input.path, bytes);
      input.size = bytes.size();
      // Words 3 and 5 of a GFF header, counted from 0, are the number of structs and the number of
      // fields.
      input.structs = gfftest::ReadHeader(bytes)[3];
      input.fields = gfftest::ReadHeader(bytes)[5];
    }
    // The child opens the file by path, so it must be written by now. The call also has to precede
    // push_back, which stores a copy that later changes to this variable would not reach.
    MeasurePeakInChild(&input);
    g_inputs.push_back(input);
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Destroys the directory object here, after the last benchmark, and not during the destruction
  // of globals.
  g_dir.reset();
  return 0;
}
