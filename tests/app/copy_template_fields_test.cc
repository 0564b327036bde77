// Copying a template's fields over one instance, in process, on real files.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/area_refresh.h"
#include "gff/gff_format.h"
#include "gff/gff_reader.h"
#include "gff/gff_writer.h"
#include "support/app/area_fixtures.h"
#include "support/app/gff_description.h"
#include "support/common/temp_dir.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {

namespace apptest {
namespace {

using gfftest::Byte;
using gfftest::ExoString;
using gfftest::Int;

gfftest::Struct Root(std::vector<gfftest::Field> fields) {
  gfftest::Struct root;
  root.type = 0xFFFFFFFF;
  root.fields = std::move(fields);
  return root;
}

gfftest::Field Nested(const std::string& label, int depth) {
  gfftest::Struct inner = Root({Byte("Leaf", 1)});
  inner.type = 0;
  for (int level = 1; level < depth; ++level) {
    gfftest::Struct outer;
    outer.fields.push_back(gfftest::StructField("Level", inner));
    inner = outer;
  }
  return gfftest::StructField(label, inner);
}

struct Outcome {
  std::string error;  // empty when the copy succeeded
  std::string instance;
};

// Copies |tmpl| over |instance| (the root of its own file) and writes the
// result back, so it is seen the way the refresh would save it.
Outcome Copy(const std::vector<std::uint8_t>& tmpl, const gfftest::Struct& instance,
             const std::vector<std::string>& excluded = {}) {
  TempDir dir;
  gfftest::WriteFile(dir.Join("template.utc"), tmpl);
  gfftest::WriteFile(dir.Join("instance.gff"), gfftest::Encode(instance));
  GffReader template_reader(dir.Join("template.utc"), nullptr);
  GffReader instance_reader(dir.Join("instance.gff"), nullptr);
  GffWriter writer;
  writer.InitializeFromReader(instance_reader);
  GffWriterStruct target = writer.GetRootStruct();
  Outcome outcome;
  try {
    CopyTemplateFields(template_reader.GetRootStruct(), instance_reader.GetRootStruct(), &target,
                       excluded);
  } catch (const std::exception& error) {
    outcome.error = error.what();
  }
  EXPECT_TRUE(writer.Commit(dir.Join("result.gff"), GffFourCC("GIT "), kWriteFlagSequentialize));
  outcome.instance = DescribeFile(dir.Join("result.gff"));
  return outcome;
}

TEST(CopyTemplateFields, FailureHalfWayLeavesTheInstanceAsRead) {
  const gfftest::Struct instance = Root({ExoString("Tag", "OLD"), Int("CurrentHitPoints", 4),
                                         Byte("Plot", 0), Byte("Odd", 0), Byte("Deep", 0)});
  // Labels past the end of a shortened label block cannot be named.
  std::vector<std::uint8_t> unnamed = gfftest::Encode(
      Root({ExoString("Tag", "NEW"), Int("CurrentHitPoints", 40), Byte("Plot", 1)}));
  std::array<std::uint32_t, 14> header = gfftest::ReadHeader(unnamed);
  header[7] = 2;  // LabelCount
  gfftest::WriteHeader(&unnamed, header);
  struct Case {
    std::vector<std::uint8_t> tmpl;
    const char* error;
  };
  const Case cases[] = {
      {gfftest::Encode(Root({ExoString("Tag", "NEW"), Int("CurrentHitPoints", 40),
                             gfftest::RawField(16, "Odd", {1, 2, 3, 4})})),
       "Failed to retrieve field raw data."},
      {gfftest::Encode(Root({ExoString("Tag", "NEW"), Nested("Deep", 40)})),
       "Exceeded maximum nested structure depth."},
      {unnamed, "GetFieldName failed on TemplateStruct."},
  };
  for (const Case& c : cases) {
    Outcome outcome = Copy(c.tmpl, instance);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.instance, Describe(instance)) << c.error;
  }
}

TEST(CopyTemplateFields, ReplacesWhatTheInstanceHadWhenRead) {
  struct Case {
    const char* name;
    gfftest::Struct tmpl;
    std::vector<std::string> excluded;
    gfftest::Struct expected;
  };
  const gfftest::Struct instance =
      Root({ExoString("Tag", "OLD"), Int("CurrentHitPoints", 4), Byte("Plot", 0)});
  const Case cases[] = {
      {"fields in the template's order after the untouched ones",
       Root({Byte("Plot", 1), Byte("Extra", 9), ExoString("Tag", "NEW")}),
       {},
       Root({Int("CurrentHitPoints", 4), Byte("Plot", 1), ExoString("Tag", "NEW")})},
      // The instance had one Tag when read; both template copies replace in
      // turn, so the last one stays.
      {"a label twice in the template",
       Root({ExoString("Tag", "FIRST"), ExoString("Tag", "SECOND")}),
       {},
       Root({Int("CurrentHitPoints", 4), Byte("Plot", 0), ExoString("Tag", "SECOND")})},
      {"excluded labels are exact",
       Root({ExoString("Tag", "NEW"), Byte("Plot", 1)}),
       {"tag", "Plot"},
       Root({Int("CurrentHitPoints", 4), Byte("Plot", 0), ExoString("Tag", "NEW")})},
      {"nested struct copied whole",
       Root({Nested("Plot", 5)}),
       {},
       Root({ExoString("Tag", "OLD"), Int("CurrentHitPoints", 4), Nested("Plot", 5)})},
  };
  for (const Case& c : cases) {
    Outcome outcome = Copy(gfftest::Encode(c.tmpl), instance, c.excluded);
    EXPECT_EQ(outcome.error, "") << c.name;
    EXPECT_EQ(outcome.instance, Describe(c.expected)) << c.name;
  }
}

// A label record may hold bytes after the zero that ends its text; the
// label is its text, as everywhere else the file is read and written.
TEST(CopyTemplateFields, LabelIsItsTextUpToTheFirstZero) {
  const gfftest::Struct instance =
      Root({ExoString(std::string("Tag\0old", 7), "OLD"), Byte("Plot", 0)});
  Outcome outcome = Copy(gfftest::Encode(Root({ExoString("Tag", "NEW")})), instance);
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.instance, Describe(Root({Byte("Plot", 0), ExoString("Tag", "NEW")})));
}

// A damaged instance may carry a label twice. Removing the first field of
// that label leaves the second, and a struct or list copied from the
// template then clashes with it; a value field is simply appended.
TEST(CopyTemplateFields, LabelRepeatedInTheInstanceIsReplacedFieldByField) {
  gfftest::Struct element;
  element.type = 0;
  element.fields = {Byte("Old", 1)};
  gfftest::Struct new_element;
  new_element.type = 0;
  new_element.fields = {Byte("New", 2)};
  const gfftest::Struct instance =
      Root({gfftest::ListField("Items", {element}), Byte("Items", 7), ExoString("Tag", "OLD")});
  struct Case {
    const char* name;
    gfftest::Struct tmpl;
    const char* error;
    gfftest::Struct expected;
  };
  const Case cases[] = {
      {"a list clashes with the value left behind",
       Root({ExoString("Tag", "NEW"), gfftest::ListField("Items", {new_element})}),
       "Type mismatch when updating GFF field.", instance},
      {"a value is appended after the one left behind",
       Root({Byte("Items", 9), ExoString("Tag", "NEW")}), "",
       Root({Byte("Items", 7), Byte("Items", 9), ExoString("Tag", "NEW")})},
  };
  for (const Case& c : cases) {
    Outcome outcome = Copy(gfftest::Encode(c.tmpl), instance);
    EXPECT_EQ(outcome.error, c.error) << c.name;
    EXPECT_EQ(outcome.instance, Describe(c.expected)) << c.name;
  }
}

std::string Label(const char* prefix, std::uint32_t n) { return prefix + std::to_string(n); }

// Instances and templates of many fields: at these sizes a replacement
// that searched the instance for every template field, removed fields by
// shifting the rest, or compared every pair of labels would take minutes.
TEST(CopyTemplateFields, ManyFieldsAreReplacedInOnePass) {
  struct Case {
    const char* name;
    gfftest::Struct instance;
    gfftest::Struct tmpl;
    gfftest::Struct expected;
  };
  std::vector<Case> cases;
  {
    // Every label replaced, in the template's (reversed) order.
    constexpr std::uint32_t kFields = 16000;
    Case c{"every field replaced", Root({}), Root({}), Root({})};
    for (std::uint32_t n = 0; n < kFields; ++n) c.instance.fields.push_back(Int(Label("F", n), 1));
    for (std::uint32_t n = kFields; n-- > 0;) {
      c.tmpl.fields.push_back(Int(Label("F", n), static_cast<std::int32_t>(n)));
    }
    c.expected = c.tmpl;
    cases.push_back(std::move(c));
  }
  {
    // Distinct labels throughout, so that no repeated label cuts a search
    // for one short.
    constexpr std::uint32_t kFields = 128000;
    Case c{"a few fields of a very large instance", Root({}), Root({}), Root({})};
    for (std::uint32_t n = 0; n < kFields; ++n) c.instance.fields.push_back(Byte(Label("G", n), 1));
    c.tmpl.fields = {Byte("G7", 2), Byte("Absent", 3), Byte("G0", 4)};
    c.expected = c.instance;
    c.expected.fields.erase(c.expected.fields.begin() + 7);
    c.expected.fields.erase(c.expected.fields.begin());
    c.expected.fields.push_back(Byte("G7", 2));
    c.expected.fields.push_back(Byte("G0", 4));
    cases.push_back(std::move(c));
  }
  {
    // Every label twice: the first of each goes, the second stays ahead of
    // the copies.
    constexpr std::uint32_t kLabels = 8000;
    Case c{"every label repeated", Root({}), Root({}), Root({})};
    for (std::uint32_t n = 0; n < kLabels; ++n) {
      c.instance.fields.push_back(Byte(Label("R", n), 1));
      c.instance.fields.push_back(Byte(Label("R", n), 2));
      c.tmpl.fields.push_back(Byte(Label("R", n), 3));
    }
    for (std::uint32_t n = 0; n < kLabels; ++n) c.expected.fields.push_back(Byte(Label("R", n), 2));
    for (std::uint32_t n = 0; n < kLabels; ++n) c.expected.fields.push_back(Byte(Label("R", n), 3));
    cases.push_back(std::move(c));
  }
  for (const Case& c : cases) {
    Outcome outcome = Copy(gfftest::Encode(c.tmpl), c.instance);
    EXPECT_EQ(outcome.error, "") << c.name;
    // Compared whole, not printed: the descriptions run to megabytes.
    EXPECT_TRUE(outcome.instance == Describe(c.expected)) << c.name;
  }
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
