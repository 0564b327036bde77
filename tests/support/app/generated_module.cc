#include "support/app/generated_module.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "support/app/area_fixtures.h"
#include "support/common/temp_dir.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {

namespace apptest {
namespace {

using gfftest::Field;
using gfftest::Struct;

// Deterministic, so that a shape always gives the same bytes.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The top 53 bits divided by 2 to the 53rd give a value from 0 up to but not including 1, so
  // callers can scale it to an index without reaching the end.
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t state_;
};

struct Kind {
  const char* type_name;   // what -objecttype takes
  const char* list_label;  // the .git list
  const char* extension;   // template extension, empty for lights
  const char* prefix;      // of template names
  int weight;              // share of instances
  bool second_game_only;
};

// Pointers into this table identify a kind, and subtracting kKinds from one gives its index, so
// kinds must not be copied. The weights sum to 100 with all rows and to 89 without the rows for
// the second game only. The extension does not identify a row, as placeable and environmentobject
// both use utp; the list label does.
const Kind kKinds[] = {
    {"creature", "Creature List", "utc", "c", 30, false},
    {"placeable", "Placeable List", "utp", "p", 22, false},
    {"door", "Door List", "utd", "d", 8, false},
    {"item", "List", "uti", "i", 9, false},
    {"waypoint", "WaypointList", "utw", "w", 8, false},
    {"trigger", "TriggerList", "utt", "t", 6, false},
    {"sound", "SoundList", "uts", "s", 4, false},
    {"store", "StoreList", "utm", "m", 2, false},
    {"tree", "TreeList", "utr", "r", 4, true},
    {"placedeffect", "PlacedFXList", "upe", "e", 2, true},
    {"environmentobject", "EnvironmentList", "utp", "v", 3, true},
    {"light", "LightList", "", "l", 2, true},
};

std::vector<const Kind*> KindsOf(bool nwn1) {
  std::vector<const Kind*> kinds;
  for (const Kind& kind : kKinds) {
    if (!(nwn1 && kind.second_game_only)) kinds.push_back(&kind);
  }
  return kinds;
}

// Kinds with templates, for the local ones.
std::vector<const Kind*> TemplateKindsOf(bool nwn1) {
  std::vector<const Kind*> kinds;
  for (const Kind* kind : KindsOf(nwn1)) {
    if (kind->extension[0] != '\0') kinds.push_back(kind);
  }
  return kinds;
}

const Kind* PickKind(const std::vector<const Kind*>& kinds, Random* random) {
  int total = 0;
  for (const Kind* kind : kinds) total += kind->weight;
  // The loop walks the weights until the drawn value falls inside one. With all kinds, a draw of
  // 35 passes creature (30), leaves 5 and stops at placeable (22). The draw is below the total, so
  // the loop returns before the fallback.
  int at = random->Below(total);
  for (const Kind* kind : kinds) {
    if (at < kind->weight) return kind;
    at -= kind->weight;
  }
  return kinds.back();
}

std::string Numbered(const char* format, int n) {
  char text[64];
  std::snprintf(text, sizeof(text), format, n);
  return text;
}

// The fields instance and template share past the fixed ones: a run of
// simple values, strings and script names, the kind of bulk a real creature
// or placeable carries.
std::vector<Field> BulkFields(int count, int variant, Random* random) {
  std::vector<Field> fields;
  for (int f = 0; f < count; ++f) {
    // Label and type depend on f alone, so an instance and a template agree on both for each index
    // they share, while variant and the random draws make the values differ.
    const std::string label = Numbered("Prop_%03d", f);
    switch (f % 8) {
      case 0:
        fields.push_back(gfftest::Byte(label, static_cast<std::uint8_t>(variant + f)));
        break;
      case 1:
        fields.push_back(gfftest::Word(label, static_cast<std::uint16_t>(variant * 3 + f)));
        break;
      case 2:
        fields.push_back(gfftest::Int(label, variant - f));
        break;
      case 3:
        fields.push_back(gfftest::Float(label, static_cast<float>(random->Unit())));
        break;
      case 4:
        fields.push_back(gfftest::ResRefField(label, Numbered("nw_script_%03d", variant % 500)));
        break;
      case 5:
        fields.push_back(gfftest::ExoString(label, Numbered("Value of %d", variant + f)));
        break;
      case 6:
        fields.push_back(gfftest::Dword(label, static_cast<std::uint32_t>(random->Next())));
        break;
      default:
        fields.push_back(gfftest::Dword64(label, random->Next()));
        break;
    }
  }
  return fields;
}

Struct TemplateRoot(const std::string& name, int fields, int variant, Random* random) {
  Struct root;
  root.fields = {
      gfftest::ResRefField("TemplateResRef", name),
      gfftest::ExoString("Tag", "T_" + name),
      gfftest::LocString("LocName", 0xFFFFFFFF, {{0, "Template " + name}}),
      gfftest::ExoString("Comment", "\xC9" "dit\xE9 by the builder \x96 \x93" "final\x94"),
      gfftest::Byte("PaletteID", static_cast<std::uint8_t>(variant)),
      gfftest::ListField(
          "VarTable", {Struct{0, {gfftest::ExoString("Name", "spawn"), gfftest::Int("Value", 2)}},
                       Struct{0, {gfftest::ExoString("Name", "tier"), gfftest::Int("Value", 3)}}}),
      gfftest::StructField("Appearance",
                           Struct{5, {gfftest::Word("Model", 41), gfftest::Byte("Tint", 7)}}),
  };
  for (Field& field : BulkFields(std::max(0, fields - 12), variant + 1, random)) {
    root.fields.push_back(std::move(field));
  }
  return root;
}

Struct InstanceOf(const std::string& template_name, int fields, int number, Random* random) {
  // Tag, LocName, VarTable and Appearance also occur in TemplateRoot with other contents, while
  // positions, orientation and ObjectId are the instance's own. A braced list is evaluated from
  // left to right, so XPosition takes its draw before YPosition.
  std::vector<Field> own = {
      gfftest::ExoString("Tag", Numbered("OBJ_%06d", number)),
      gfftest::LocString("LocName", 0xFFFFFFFF, {{0, "Old name"}}),
      gfftest::Float("XPosition", static_cast<float>(random->Unit() * 160)),
      gfftest::Float("YPosition", static_cast<float>(random->Unit() * 160)),
      gfftest::Float("ZPosition", 0.0f),
      gfftest::Float("XOrientation", 1.0f),
      gfftest::Float("YOrientation", 0.0f),
      gfftest::Dword("ObjectId", static_cast<std::uint32_t>(number)),
      gfftest::ListField(
          "VarTable", {Struct{0, {gfftest::ExoString("Name", "spawn"), gfftest::Int("Value", 1)}}}),
      gfftest::StructField("Appearance", Struct{5, {gfftest::Word("Model", 40)}}),
  };
  for (Field& field : BulkFields(std::max(0, fields - 12), number, random)) {
    own.push_back(std::move(field));
  }
  return Instance(template_name, std::move(own), 0);
}

Struct AreaRoot(const std::string& name, int tiles) {
  Struct root = AreaAre(name, "AREA_TAG");
  std::vector<Struct> tile_list;
  for (int t = 0; t < tiles; ++t) {
    tile_list.push_back(Struct{1,
                               {gfftest::Int("Tile_ID", t), gfftest::Int("Tile_Orientation", t % 4),
                                gfftest::Int("Tile_Height", 0)}});
  }
  root.fields.push_back(gfftest::ListField("Tile_List", std::move(tile_list)));
  return root;
}

// Instances per area: equal, or a few large areas and many small ones of
// widely varying size (sizes spread over two orders of magnitude).
std::vector<int> AreaSizes(const ModuleShape& shape, Random* random) {
  std::vector<int> sizes(static_cast<std::size_t>(shape.areas), 0);
  if (!shape.spread || shape.areas == 1) {
    for (int a = 0; a < shape.areas; ++a) {
      // The remainder goes to the first areas, one each: 10 instances in 4 areas give 3, 3, 2, 2.
      sizes[a] = shape.instances / shape.areas + (a < shape.instances % shape.areas ? 1 : 0);
    }
    return sizes;
  }
  // One area in forty is large, but at least one. With 200 areas that is 5, placed at 0, 40, 80,
  // 120 and 160, with 100, 90, 80, 70 and again 100 percent of the largest size while instances
  // remain.
  const int large = std::max(1, shape.areas / 40);
  int rest = shape.instances;
  for (int a = 0; a < large; ++a) {
    // Largest first, then a little smaller: "a few of 1-2 MB".
    const int size = std::min(rest, shape.largest_area_instances * (10 - a % 4) / 10);
    sizes[static_cast<std::size_t>(a * (shape.areas / large))] = size;
    rest -= size;
  }
  std::vector<double> weights(sizes.size(), 0);
  double total = 0;
  for (std::size_t a = 0; a < sizes.size(); ++a) {
    // A size of zero marks an area still to be filled, so a large area that got nothing because
    // rest ran out is weighted with the small ones.
    if (sizes[a] != 0) continue;
    // The draw is spread evenly on a logarithmic scale from 1 up to 100: a draw of 0 gives 1 and a
    // draw of 0.5 gives 10.
    weights[a] = std::exp(random->Unit() * std::log(100.0));
    total += weights[a];
  }
  for (std::size_t a = 0; a < sizes.size(); ++a) {
    // Truncation and the minimum of one mean that the sizes need not add up to shape.instances, so
    // the caller sums them to get the real total.
    if (weights[a] > 0) sizes[a] = std::max(1, static_cast<int>(rest * weights[a] / total));
  }
  return sizes;
}

std::uint64_t FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

struct LocalTemplate {
  std::string name;       // lower case, as instances name it
  std::string file_name;  // as stored (some with capitals)
  const Kind* kind;
  int tier;  // 0 module directory, 1 hak, 2 override
};

// Encoded bytes of an instance of the shape, measured on a sample list.
double BytesPerInstance(const ModuleShape& shape) {
  // A separate generator measures the sample, so GenerateModule's own sequence is not advanced by
  // it.
  Random random(shape.seed);
  constexpr int kSample = 64;
  std::vector<Struct> instances;
  for (int i = 0; i < kSample; ++i) {
    instances.push_back(InstanceOf("c_tmpl_000001", shape.fields_per_instance, i, &random));
  }
  return static_cast<double>(gfftest::Encode(AreaGit({{"Creature List", instances}})).size()) /
         kSample;
}

ModuleShape Sized(ModuleShape shape) {
  if (shape.git_bytes == 0) return shape;
  const double per_instance = BytesPerInstance(shape);
  // A target of 1,000,000 bytes at 2,000 bytes per instance gives 500 instances, replacing the
  // count asked for. The refresh count is not scaled here; GenerateModule caps it at the real
  // total.
  shape.instances = static_cast<int>(static_cast<double>(shape.git_bytes) / per_instance);
  shape.largest_area_instances =
      static_cast<int>(static_cast<double>(shape.largest_git_bytes) / per_instance);
  return shape;
}

}  // namespace

GeneratedModule GenerateModule(const std::string& root, const ModuleShape& wanted) {
  const ModuleShape shape = Sized(wanted);
  Random random(shape.seed);
  restest::GameTree tree(root);
  GeneratedModule module;
  module.home = tree.home();
  module.install = tree.install();
  module.module_directory = tree.home() + "/Modules/" + shape.module_name;
  const std::vector<const Kind*> kinds = KindsOf(shape.nwn1);
  const std::vector<const Kind*> template_kinds = TemplateKindsOf(shape.nwn1);
  const int name_width = shape.nwn1 ? 16 : 32;

  // Local templates: seven in ten in the module directory, two in the hak,
  // one in the override directory. Names fit the first game's 16 characters.
  std::vector<LocalTemplate> locals;
  std::vector<std::vector<int>> locals_of_kind(std::size(kKinds));
  std::vector<restest::File> module_templates, hak_templates, override_templates;
  for (int t = 0; t < shape.templates; ++t) {
    const Kind* kind = template_kinds[static_cast<std::size_t>(t) % template_kinds.size()];
    LocalTemplate local;
    local.kind = kind;
    local.name = std::string(kind->prefix) + Numbered("_tmpl_%06d", t);
    local.tier = t % 10 < 7 ? 0 : (t % 10 < 9 ? 1 : 2);
    local.file_name = local.name;
    if (t % 7 == 3) {
      for (char& c : local.file_name) c = static_cast<char>(std::toupper(c));
    }
    const Struct template_root =
        TemplateRoot(local.name, shape.fields_per_instance + 4, t, &random);
    std::string file_type = kind->extension;
    for (char& c : file_type) c = static_cast<char>(std::toupper(c));
    restest::File file =
        GffFile(local.file_name + "." + kind->extension, template_root, file_type + " ");
    (local.tier == 0   ? module_templates
     : local.tier == 1 ? hak_templates
                       : override_templates)
        .push_back(std::move(file));
    locals_of_kind[static_cast<std::size_t>(kind - kKinds)].push_back(t);
    locals.push_back(std::move(local));
    module.template_names.push_back(t % 5 == 1 ? locals.back().file_name : locals.back().name);
  }

  // Palette templates in the game's data, which instances also come from.
  std::vector<restest::File> palette;
  for (const Kind* kind : template_kinds) {
    for (int p = 0; p < 8; ++p) {
      const std::string name = std::string("nw_") + kind->prefix + Numbered("_pal%02d", p);
      palette.push_back(GffFile(name + "." + kind->extension,
                                TemplateRoot(name, shape.fields_per_instance, p, &random), "GFF "));
    }
  }
  if (shape.nwn1) {
    tree.AddKeyArchive("chitin", "templates", palette);
  } else {
    tree.AddDataZip(restest::Root::kInstall, "templates.zip", palette);
  }

  restest::ModuleInfo info;
  info.name = shape.module_name;
  info.haks = {"pw_content", "pw_missing_hak"};

  // Which instances come from local templates: spread evenly over the
  // module, templates chosen with a strong preference for a few.
  const std::vector<int> sizes = AreaSizes(shape, &random);
  int total_instances = 0;
  for (int size : sizes) total_instances += size;
  const int refreshes = std::min(shape.refreshes, total_instances);
  std::vector<int> used(locals.size(), 0);
  int instance_number = 0;
  int refreshed_so_far = 0;
  for (int a = 0; a < shape.areas; ++a) {
    // Names with spaces and capitals; every tenth area has ".ARE"/".GIT".
    const std::string area =
        a % 6 == 2 ? Numbered("Market Ward %03d", a) : Numbered("area_%03d", a);
    std::string lower = area;
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    info.areas.push_back(lower);
    std::vector<InstanceList> lists;
    for (const Kind* kind : kinds) lists.push_back(InstanceList{kind->list_label, {}});
    for (int i = 0; i < sizes[static_cast<std::size_t>(a)]; ++i, ++instance_number) {
      const bool local = static_cast<long long>(instance_number + 1) * refreshes / total_instances >
                         refreshed_so_far;
      std::string template_name;
      std::size_t kind_index;
      if (local && !locals.empty()) {
        const int t =
            static_cast<int>(std::pow(random.Unit(), 3.0) * static_cast<double>(locals.size()));
        template_name = locals[static_cast<std::size_t>(t)].name;
        kind_index = static_cast<std::size_t>(locals[static_cast<std::size_t>(t)].kind - kKinds);
        ++used[static_cast<std::size_t>(t)];
        ++refreshed_so_far;
      } else {
        const Kind* kind = PickKind(kinds, &random);
        kind_index = static_cast<std::size_t>(kind - kKinds);
        template_name = kind->extension[0] ? std::string("nw_") + kind->prefix +
                                                 Numbered("_pal%02d", random.Below(8))
                                           : std::string("nw_light");
      }
      std::size_t list = 0;
      while (lists[list].label != kKinds[kind_index].list_label) ++list;
      lists[list].instances.push_back(
          InstanceOf(template_name, shape.fields_per_instance, instance_number, &random));
    }
    const bool upper = a % 10 == 7;
    const int tiles = 16 + sizes[static_cast<std::size_t>(a)] / 8;
    std::vector<restest::File> files = {
        GffFile(area + (upper ? ".ARE" : ".are"),
                AreaRoot(Numbered(a % 6 == 2 ? "Ch\xE2teau %d" : "Area %d", a), tiles), "ARE "),
        GffFile(area + (upper ? ".GIT" : ".git"), AreaGit(lists), "GIT ")};
    // Written area by area, so the generator's own memory stays small.
    tree.AddModuleDirectory(restest::Root::kHome, shape.module_name, files);
    const std::string git_path = module.module_directory + "/" + files[1].name;
    module.are_files.push_back(module.module_directory + "/" + files[0].name);
    module.git_files.push_back(git_path);
    const std::uint64_t git_size = FileSize(git_path);
    module.git_bytes += git_size;
    module.largest_git_bytes = std::max(module.largest_git_bytes, git_size);
  }
  module.instances = instance_number;
  module.refreshes = refreshed_so_far;

  module_templates.push_back(restest::ModuleIfoFile(info));
  tree.AddModuleDirectory(restest::Root::kHome, shape.module_name, module_templates);
  const std::string hak =
      tree.AddHak(restest::Root::kHome, "pw_content", hak_templates, name_width);
  const std::string override_directory =
      override_templates.empty() ? std::string()
                                 : tree.AddOverrideFiles(restest::Root::kHome, override_templates);
  bool hak_used = false;
  for (std::size_t t = 0; t < locals.size(); ++t) {
    if (used[t] == 0) continue;
    const LocalTemplate& local = locals[t];
    const std::string file = local.file_name + "." + local.kind->extension;
    if (local.tier == 0) module.template_files.push_back(module.module_directory + "/" + file);
    if (local.tier == 2) module.template_files.push_back(override_directory + "/" + file);
    if (local.tier == 1) hak_used = true;
  }
  if (hak_used) module.template_files.push_back(hak);
  return module;
}

std::vector<std::string> FullRefreshArguments(const GeneratedModule& module,
                                              const ModuleShape& shape) {
  std::vector<std::string> args = {"-module",   shape.module_name, "-home",
                                   module.home, "-installdir",     module.install};
  if (shape.nwn1) args.push_back("-nwn1");
  for (const std::string& name : module.template_names)
    args.insert(args.end(), {"-template", name});
  for (const Kind* kind : KindsOf(shape.nwn1))
    args.insert(args.end(), {"-objecttype", kind->type_name});
  return args;
}

}  // namespace apptest

}  // namespace kestrane
