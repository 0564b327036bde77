#include "support/app/review_module.h"

#include <algorithm>
#include <cstdint>

#include "support/app/area_fixtures.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {

namespace apptest {

namespace {

using gfftest::Field;
using gfftest::Struct;

// The label of the .git list that holds the instances, and the template's extension without its
// dot. With a space added, the extension also serves as the template file's four-character type.
struct Kind {
  const char* list;
  const char* extension;
};

struct Template {
  std::string name;
  Kind kind;
  Struct root;  // without "TemplateResRef" unless it names itself otherwise
};

Struct Root(std::vector<Field> fields) {
  Struct root;
  root.fields = std::move(fields);
  return root;
}

// Type 1 marks an integer variable, so it has to go with the Int value here.
Struct VarTableEntry(const std::string& name, std::int32_t value) {
  Struct entry;
  entry.fields = {gfftest::ExoString("Name", name), gfftest::Dword("Type", 1),
                  gfftest::Int("Value", value)};
  return entry;
}

// Instances pick from this table by index, so its order and length are part of what makes the
// generated module. Every entry needs at least one field besides TemplateResRef, because a stale
// instance alters one of those.
std::vector<Template> Templates() {
  const Kind door{"Door List", "utd"};
  const Kind creature{"Creature List", "utc"};
  const Kind placeable{"Placeable List", "utp"};
  const Kind waypoint{"WaypointList", "utw"};
  return {
      {"door_oak", door,
       Root({gfftest::ExoString("Tag", "DOOR_OAK"), gfftest::ResRefField("LinkedTo", ""),
             gfftest::LocString("LocName", 0xFFFFFFFF, {{0, "Oak door"}}),
             gfftest::Int("HP", 30)})},
      {"gob01", creature,
       Root({gfftest::ExoString("Tag", "GOBLIN"),
             gfftest::LocString("FirstName", 0xFFFFFFFF, {{0, "Gob"}}),
             gfftest::Int("HitPoints", 12),
             gfftest::ListField("VarTable", {VarTableEntry("hostile", 1)})})},
      {"chest01", placeable,
       Root({gfftest::ExoString("Tag", "CHEST"), gfftest::Byte("Plot", 1),
             gfftest::LocString("LocName", 0xFFFFFFFF, {{0, "Chest"}})})},
      {"calm01", placeable, Root({gfftest::ExoString("Tag", "CALM"), gfftest::Byte("Plot", 0)})},
      {"wp_new", waypoint,
       Root({gfftest::ResRefField("TemplateResRef", "wp_old"), gfftest::ExoString("Tag", "WP_NEW"),
             gfftest::LocString("LocalizedName", 0xFFFFFFFF, {{0, "Marker"}})})},
      {"ghost01", creature, Root({gfftest::ExoString("Tag", "GHOST")})},  // exists nowhere
  };
}

// A small deterministic generator, so every test sees the same module.
class Numbers {
 public:
  // Returns a number from 0 to bound - 1; bound must not be zero. The 64-bit state is meant to
  // wrap around, and the shift keeps its upper 31 bits, which vary better than the low ones in
  // this kind of generator.
  std::uint32_t Next(std::uint32_t bound) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33) % bound;
  }

 private:
  std::uint64_t state_ = 12345;
};

// An instance of |t|: up to date, up to date with its fields in another
// order, or stale (other values in fields the template has).
Struct MakeInstance(const Template& t, int form, int number, Numbers* numbers) {
  std::vector<Field> fields;
  for (const Field& field : t.root.fields) {
    // Instance is given the template's file name below, so an instance of wp_new is made with
    // "wp_new" and not with the "wp_old" stored inside the template.
    if (field.label == "TemplateResRef") continue;
    fields.push_back(field);
  }
  // Done before the position fields are added, so those stay last in every form.
  if (form == 1) std::reverse(fields.begin(), fields.end());
  if (form == 2) {
    // Only this form draws a further number. With one field, as in ghost01, the draw can only be
    // 0.
    const std::size_t which = numbers->Next(static_cast<std::uint32_t>(fields.size()));
    // This reference holds only until the vector grows again below.
    Field& stale = fields[which];
    // Strings, lists and references are rebuilt through the encoder's helpers, which keep the
    // label and type but give a value that the template does not have.
    if (stale.type == 10) {
      stale = gfftest::ExoString(stale.label, "OLD_" + std::to_string(number));
    } else if (stale.type == 15) {
      stale = gfftest::ListField(stale.label,
                                 {VarTableEntry("hostile", 0), VarTableEntry("own", number)});
    } else if (stale.type == 12) {
      stale = gfftest::LocString(stale.label, 0xFFFFFFFF, {{0, "Old " + std::to_string(number)}});
    } else if (stale.type == 11) {
      stale = gfftest::ResRefField(stale.label, "elsewhere");
    } else {
      // The templates' Int and Byte fields end up here. XOR with a nonzero value always changes
      // the byte: a Plot of 1 becomes 0x5B.
      stale.raw[0] ^= 0x5A;
    }
  }
  // Fields of the instance's own, which no template has.
  fields.push_back(gfftest::Float("XPosition", static_cast<float>(number)));
  fields.push_back(gfftest::Float("YPosition", 2.5f));
  fields.push_back(gfftest::Float("ZPosition", 0.0f));
  return Instance(t.name, fields);
}

// The number of instances is how many are drawn; a calm area may store fewer, as some draws are
// skipped.
struct AreaPlan {
  std::string name;       // the area's resource name
  std::string file_base;  // its files' base name as stored
  int instances;
  bool stale;  // holds stale instances of found templates
};

}  // namespace

ReviewModule WriteReviewModule(restest::GameTree* tree, const std::string& module) {
  const std::vector<Template> templates = Templates();
  const AreaPlan plans[] = {
      {"gate", "gate", 7, true},
      {"Town Square", "Town Square", 60, true},
      {"keep", "KEEP", 25, true},
      {"calm_a", "calm_a", 11, false},
      {"sewer_01", "sewer_01", 3, true},
      {"empty", "empty", 0, false},
      {"dark cave", "dark cave", 150, true},
      {"Calm B", "Calm B", 4, false},
      {"tower top", "tower top", 1, true},
  };

  // Shared by all areas, so another instance count in one plan changes the content of the plans
  // after it.
  Numbers numbers;
  ReviewModule result;
  restest::ModuleInfo info;
  info.name = "Review Module";
  info.haks = {"review_doors"};
  // Holds the first place for module.ifo, which can be written only when the loop has collected
  // the area names.
  std::vector<restest::File> files = {restest::ModuleIfoFile({})};
  for (const AreaPlan& plan : plans) {
    info.areas.push_back(plan.name);
    result.areas.push_back(plan.name);
    std::vector<InstanceList> lists;
    // Finds the list with this label or adds an empty one, so lists stand in order of first use.
    // The returned reference must be used at once, since adding another list may move them all.
    auto list_of = [&lists](const char* label) -> std::vector<Struct>& {
      for (InstanceList& list : lists) {
        if (list.label == label) return list.instances;
      }
      lists.push_back({label, {}});
      return lists.back().instances;
    };
    bool has_stale = false;
    for (int i = 0; i < plan.instances; ++i) {
      const Template& t = templates[numbers.Next(static_cast<std::uint32_t>(templates.size()))];
      int form = static_cast<int>(numbers.Next(3));
      // A calm area turns stale instances into reordered ones, so about two thirds of its
      // instances have their fields reversed.
      if (!plan.stale && form == 2) form = 1;
      // The renamed template changes every instance it refreshes.
      if (!plan.stale && t.name == "wp_new") continue;
      const bool found = t.name != "ghost01";
      // Worked out from what was really drawn, not from the plan: "tower top" has a single
      // instance and counts as changed only if that one is stale or made from wp_new. A stale
      // ghost01 does not count, since its template cannot be found and the instance is skipped.
      if (found && (form == 2 || t.name == "wp_new")) has_stale = true;
      list_of(t.kind.list).push_back(MakeInstance(t, form, i, &numbers));
    }
    // Instances of a template that is not chosen, untouched by any refresh.
    list_of("Creature List").push_back(Instance("bystander", {gfftest::ExoString("Tag", "B")}));
    result.changes.push_back(has_stale);
    const std::string extension_case = plan.file_base == "KEEP" ? "GIT" : "git";
    // The area's name is already in the result, so the tags count from TAG_1 for "gate".
    std::vector<restest::File> area =
        AreaFiles(plan.file_base, "Area " + plan.name, "TAG_" + std::to_string(result.areas.size()),
                  AreaGit(lists));
    // Relies on AreaFiles putting the .are first and the .git second.
    area[0].name = plan.file_base + (plan.file_base == "KEEP" ? ".ARE" : ".are");
    // Laid out unlike the tool's writer, so that any rewrite shows in the bytes.
    gfftest::EncodeOptions layout;
    layout.file_type = "GIT ";
    layout.order = {gfftest::Block::kLabels,      gfftest::Block::kFieldData,
                    gfftest::Block::kStructs,     gfftest::Block::kFields,
                    gfftest::Block::kListIndices, gfftest::Block::kFieldIndices};
    area[1] = {plan.file_base + "." + extension_case, gfftest::Encode(AreaGit(lists), layout)};
    files.insert(files.end(), area.begin(), area.end());
  }
  // The area list is complete now, so the real module.ifo takes the place kept for it.
  files[0] = restest::ModuleIfoFile(info);

  // The templates, each where a builder would keep it.
  std::vector<restest::File> hak;
  std::vector<restest::File> override_files;
  std::vector<restest::File> zip;
  for (const Template& t : templates) {
    restest::File file =
        GffFile(t.name + "." + t.kind.extension, t.root, std::string(t.kind.extension) + " ");
    if (t.name == "door_oak") {
      hak.push_back(file);
    } else if (t.name == "wp_new") {
      override_files.push_back(file);
    } else if (t.name == "chest01") {
      zip.push_back(file);
    } else if (t.name == "gob01") {
      // Stored with a capital while the options ask for "gob01", so finding it takes a lookup that
      // ignores case.
      file.name = "Gob01.utc";
      files.push_back(file);
    } else if (t.name != "ghost01") {
      files.push_back(file);
    }
  }
  result.module_directory = tree->AddModuleDirectory(restest::Root::kHome, module, files);
  tree->AddHak(restest::Root::kHome, "review_doors", hak);
  tree->AddOverrideFiles(restest::Root::kHome, override_files);
  tree->AddDataZip(restest::Root::kInstall, "templates.zip", zip);
  // These paths must repeat the stored case exactly, or KEEP.GIT would not be found on a
  // case-sensitive file system.
  for (const AreaPlan& plan : plans) {
    result.git_files.push_back(result.module_directory + "/" + plan.file_base +
                               (plan.file_base == "KEEP" ? ".GIT" : ".git"));
  }

  for (const Template& t : templates)
    result.options.insert(result.options.end(), {"-template", t.name});
  // Close to gob01 but the name of no template in the table.
  result.options.insert(result.options.end(), {"-template", "gob10"});
  for (const char* type : {"door", "creature", "placeable", "waypoint"}) {
    result.options.insert(result.options.end(), {"-objecttype", type});
  }
  return result;
}

}  // namespace apptest

}  // namespace kestrane
