#include "support/app/area_fixtures.h"

#include <algorithm>
#include <cstdio>

#include "support/app/gff_description.h"

namespace kestrane {

namespace apptest {

namespace {

bool HasLabel(const gfftest::Struct& node, const std::string& label) {
  for (const gfftest::Field& field : node.fields) {
    if (field.label == label) return true;
  }
  return false;
}

}  // namespace

gfftest::Struct AreaAre(const std::string& name, const std::string& tag) {
  gfftest::Struct root;
  root.fields.push_back(gfftest::LocString("Name", 0xFFFFFFFF, {{0, name}}));
  root.fields.push_back(gfftest::ExoString("Tag", tag));
  return root;
}

gfftest::Struct Instance(const std::string& template_resref, std::vector<gfftest::Field> fields,
                         std::uint32_t struct_type) {
  gfftest::Struct instance;
  instance.type = struct_type;
  instance.fields.push_back(gfftest::ResRefField("TemplateResRef", template_resref));
  for (gfftest::Field& field : fields) instance.fields.push_back(std::move(field));
  return instance;
}

gfftest::Struct AreaGit(const std::vector<InstanceList>& lists) {
  gfftest::Struct root;
  for (const InstanceList& list : lists) {
    root.fields.push_back(gfftest::ListField(list.label, list.instances));
  }
  return root;
}

restest::File GffFile(const std::string& name, const gfftest::Struct& root,
                      const std::string& file_type) {
  gfftest::EncodeOptions options;
  options.file_type = file_type;
  return restest::File{name, gfftest::Encode(root, options)};
}

std::vector<restest::File> AreaFiles(const std::string& area, const std::string& name,
                                     const std::string& tag, const gfftest::Struct& git) {
  // The file types are padded with a space to four characters, the width of the type field in a
  // GFF header.
  return {GffFile(area + ".are", AreaAre(name, tag), "ARE "), GffFile(area + ".git", git, "GIT ")};
}

std::string Describe(const gfftest::Field& field) {
  std::string text = field.label + ":" + std::to_string(field.type) + "=";
  // Type 14 is a nested struct held as the first child, and type 15 is a list with one child per
  // element. A struct field without a child renders as "?" so that children[0] is not read from an
  // empty vector.
  if (field.type == 14) {
    text += field.children.empty() ? std::string("?") : Describe(field.children[0]);
  } else if (field.type == 15) {
    text += "[";
    for (std::size_t i = 0; i < field.children.size(); ++i) {
      if (i) text += ", ";
      text += Describe(field.children[i]);
    }
    text += "]";
  } else {
    text += Hex(field.raw);
  }
  return text;
}

std::string Describe(const gfftest::Struct& node) {
  std::string text = "s" + std::to_string(node.type) + "{";
  for (std::size_t i = 0; i < node.fields.size(); ++i) {
    if (i) text += ", ";
    text += Describe(node.fields[i]);
  }
  return text + "}";
}

gfftest::Struct Refreshed(const gfftest::Struct& instance, const gfftest::Struct& template_root,
                          const std::vector<std::string>& excluded) {
  gfftest::Struct result = instance;
  for (const gfftest::Field& field : template_root.fields) {
    if (std::find(excluded.begin(), excluded.end(), field.label) != excluded.end()) continue;
    // The check looks at the original instance, so template fields the instance lacks are not
    // added.
    if (!HasLabel(instance, field.label)) continue;
    auto same = std::find_if(result.fields.begin(), result.fields.end(),
                             [&](const gfftest::Field& f) { return f.label == field.label; });
    // The replacement goes to the end: an instance A, B, C with template fields B, A becomes C, B,
    // A. Describe keeps field order, so this order shows in a comparison.
    if (same != result.fields.end()) result.fields.erase(same);
    result.fields.push_back(field);
  }
  return result;
}

}  // namespace apptest

}  // namespace kestrane
