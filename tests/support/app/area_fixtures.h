// Area, instance and template fixtures for refresh tests, built with the
// GFF fixture encoder, and a text rendering of GFF structs so that a
// rewritten file can be compared with what it should hold.
#ifndef KESTRANE_TESTS_SUPPORT_APP_AREA_FIXTURES_H_
#define KESTRANE_TESTS_SUPPORT_APP_AREA_FIXTURES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "support/gff/gff_encoder.h"
#include "support/resman/game_tree.h"

namespace kestrane {

namespace apptest {

// An .are root: "Name" as a localized string (one substring, language 0)
// and "Tag".
gfftest::Struct AreaAre(const std::string& name, const std::string& tag);

// A placed instance: "TemplateResRef" first, then |fields|.
gfftest::Struct Instance(const std::string& template_resref, std::vector<gfftest::Field> fields,
                         std::uint32_t struct_type = 0);

struct InstanceList {
  std::string label;  // "Creature List", "Door List", ...
  std::vector<gfftest::Struct> instances;
};
// A .git root holding the lists in the given order.
gfftest::Struct AreaGit(const std::vector<InstanceList>& lists);

// A resource file holding the encoded struct with the given file type.
restest::File GffFile(const std::string& name, const gfftest::Struct& root,
                      const std::string& file_type);

// The two files of an area: <area>.are and <area>.git.
std::vector<restest::File> AreaFiles(const std::string& area, const std::string& name,
                                     const std::string& tag, const gfftest::Struct& git);

// Fields in order, with type codes and value bytes, nested structs and
// lists included: "{Label:type=hex, Child:14=s5{...}, L:15=[s0{...}]}".
std::string Describe(const gfftest::Struct& node);
std::string Describe(const gfftest::Field& field);

// The instance with the template's fields copied over the fields it has:
// what the refresh should make of it.
gfftest::Struct Refreshed(const gfftest::Struct& instance, const gfftest::Struct& template_root,
                          const std::vector<std::string>& excluded = {});

}  // namespace apptest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_APP_AREA_FIXTURES_H_
