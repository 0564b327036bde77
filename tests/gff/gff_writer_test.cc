#include "gff/gff_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/exception.h"
#include "gff/gff_arena.h"
#include "gff/gff_label.h"
#include "support/common/failure_of.h"
#include "support/common/temp_dir.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {

namespace {

using gfftest::Struct;

// The order of the fields is kept, and tests rely on it when they address a field by number, as
// CopyField does.
Struct MakeStruct(std::uint32_t type, std::vector<gfftest::Field> fields) {
  Struct s;
  s.type = type;
  s.fields = std::move(fields);
  return s;
}

std::string LabelOf(const GffLabelTable& table, const GffFieldNode& field) {
  return table.Text(field.LabelId());
}

std::vector<std::string> Labels(const GffLabelTable& table, const GffStructNode* node) {
  std::vector<std::string> labels;
  for (const GffFieldNode& field : node->fields) labels.push_back(LabelOf(table, field));
  return labels;
}

// Owns each reader a test opens, so the reference Open returns stays good until the test ends,
// even after further files are opened.
class GffWriterTest : public ::testing::Test {
 protected:
  GffReader& Open(const Struct& root) { return OpenBytes(gfftest::Encode(root)); }
  GffReader& OpenBytes(const std::vector<std::uint8_t>& bytes) {
    // The number of readers so far names the file: f0.gff, then f1.gff. A fresh name each time
    // means a file that an earlier reader may still have mapped is not overwritten.
    const std::string path = dir_.Join("f" + std::to_string(readers_.size()) + ".gff");
    gfftest::WriteFile(path, bytes);
    readers_.push_back(std::make_unique<GffReader>(path, nullptr));
    return *readers_.back();
  }

  // Declared before the readers so that it is destroyed after them: members go in reverse order,
  // and the files are closed before their directory is removed.
  TempDir dir_;
  // Held by pointer because the vector moves its elements when it grows; the readers themselves
  // stay where they are.
  std::vector<std::unique_ptr<GffReader>> readers_;
};

// A label record may hold bytes after its first zero; the copy keeps the
// text only, whether it meets the label alone or with the file's others,
// and whether the file is mapped or read whole. Struct fields of one text
// merge however their records are written.
TEST_F(GffWriterTest, CopiedLabelsAreTheirTextWhateverFollowsTheZero) {
  const std::string tag_junk("Tag\0junkjunkjun", 16);
  const std::string s_junk("S\0\x01\x02", 4);
  const struct {
    const char* name;
    Struct root;
    std::vector<std::string> labels;
  } cases[] = {
      {"one label", MakeStruct(0, {gfftest::Byte(tag_junk, 1)}), {"Tag"}},
      {"many labels",
       MakeStruct(0, {gfftest::Byte("A", 1), gfftest::Byte(tag_junk, 2),
                      gfftest::StructField(s_junk, MakeStruct(5, {gfftest::Byte(tag_junk, 3)})),
                      gfftest::StructField("S", MakeStruct(5, {gfftest::Byte("Tag", 4)}))}),
       {"A", "Tag", "S"}},
  };
  for (const auto& c : cases) {
    for (const bool whole : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (whole ? ", read whole" : ", mapped"));
      const std::string path = dir_.Join(std::string(c.name) + (whole ? "w" : "m") + ".gff");
      gfftest::WriteFile(path, gfftest::Encode(c.root));
      std::unique_ptr<GffReader> reader =
          whole ? std::make_unique<GffReader>(path, nullptr, GffReader::kReadWhole)
                : std::make_unique<GffReader>(path, nullptr);
      GffWriter writer;
      writer.InitializeFromReader(*reader);
      GffStructNode* root = writer.GetRootStruct().node();
      EXPECT_EQ(Labels(*writer.labels(), root), c.labels);
      if (root->fields.size() < 3) continue;
      ASSERT_TRUE(root->fields[2].Struct() != nullptr);
      EXPECT_EQ(Labels(*writer.labels(), root->fields[2].Struct()),
                (std::vector<std::string>{"Tag", "Tag"}));
    }
  }
}

TEST_F(GffWriterTest, InitializeFromReaderCopiesTheWholeTree) {
  Struct item = MakeStruct(
      7, {gfftest::ResRefField("TemplateResRef", "sword"), gfftest::Dword("StackSize", 3)});
  Struct creature = MakeStruct(
      4, {gfftest::ExoString("Tag", "goblin"), gfftest::ListField("ItemList", {item, item})});
  GffReader& reader = Open(MakeStruct(
      0, {gfftest::ListField("Creature List", {creature}),
          gfftest::StructField("AreaProperties", MakeStruct(100, {})), gfftest::Byte("B", 9)}));
  GffWriter writer;
  writer.InitializeFromReader(reader);
  GffStructNode* root = writer.GetRootStruct().node();
  EXPECT_EQ(root->type, 0xFFFFFFFFu);
  EXPECT_EQ(Labels(*writer.labels(), root),
            (std::vector<std::string>{"Creature List", "AreaProperties", "B"}));
  EXPECT_EQ(root->fields[0].Type(), 15u);
  EXPECT_EQ(root->fields[0].Flags(), 0u);
  ASSERT_EQ(root->fields[0].List().size(), 1u);
  GffStructNode* copied = root->fields[0].List()[0].get();
  EXPECT_EQ(copied->type, 4u);
  EXPECT_EQ(Labels(*writer.labels(), copied), (std::vector<std::string>{"Tag", "ItemList"}));
  EXPECT_EQ(copied->fields[0].Flags(), kFieldHasData | kFieldIsComplex);
  EXPECT_EQ(copied->fields[0].DataBytes(),
            (std::vector<std::uint8_t>{6, 0, 0, 0, 'g', 'o', 'b', 'l', 'i', 'n'}));
  ASSERT_EQ(copied->fields[1].List().size(), 2u);
  EXPECT_NE(copied->fields[1].List()[0].get(), copied->fields[1].List()[1].get());
  EXPECT_EQ(copied->fields[1].List()[1]->type, 7u);
  EXPECT_EQ(root->fields[1].Type(), 14u);
  ASSERT_TRUE(root->fields[1].Struct() != nullptr);
  EXPECT_EQ(root->fields[1].Struct()->type, 100u);
  EXPECT_TRUE(root->fields[1].Struct()->fields.empty());
  EXPECT_EQ(root->fields[2].Flags(), kFieldHasData);
  EXPECT_EQ(root->fields[2].DataBytes(), std::vector<std::uint8_t>{9});

  GffWriterStruct element;
  ASSERT_TRUE(writer.GetRootStruct().GetListElement("Creature List", 0, &element));
  EXPECT_EQ(element.node(), copied);
  EXPECT_FALSE(writer.GetRootStruct().GetListElement("Creature List", 1, &element));
  EXPECT_FALSE(writer.GetRootStruct().GetListElement("B", 0, &element));
  EXPECT_FALSE(writer.GetRootStruct().GetListElement("Missing", 0, &element));
  EXPECT_EQ(element.node(), copied);
}

// A file large enough that the copy lets its pages go part-way (every
// 2^18 fields) and reads some of them again is copied whole all the same,
// whichever way it was opened (too large to be read whole, it is mapped).
TEST_F(GffWriterTest, LargeFilesCopyWholeWhileTheirPagesComeAndGo) {
  std::vector<Struct> instances;
  for (int i = 0; i < 100000; ++i) {
    instances.push_back(
        MakeStruct(static_cast<std::uint32_t>(i % 7),
                   {gfftest::ExoString("Tag", "OBJ_" + std::to_string(i)), gfftest::Dword("Id", i),
                    gfftest::StructField("Inner", MakeStruct(5, {gfftest::Int("Value", -i)}))}));
  }
  const std::vector<std::uint8_t> bytes =
      gfftest::Encode(MakeStruct(0, {gfftest::ListField("Creature List", instances)}));
  const std::string path = dir_.Join("large.gff");
  gfftest::WriteFile(path, bytes);
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "read whole" : "mapped");
    std::unique_ptr<GffReader> reader =
        whole ? std::make_unique<GffReader>(path, nullptr, GffReader::kReadWhole)
              : std::make_unique<GffReader>(path, nullptr);
    GffWriter writer;
    writer.InitializeFromReader(*reader);
    const GffStructNode* root = writer.GetRootStruct().node();
    ASSERT_EQ(root->fields.size(), 1u);
    ASSERT_EQ(root->fields[0].List().size(), instances.size());
    for (int i = 0; i < 100000; i += 997) {
      GffWriterStruct element;
      ASSERT_TRUE(writer.GetRootStruct().GetListElement("Creature List", i, &element));
      EXPECT_EQ(element.node()->type, static_cast<std::uint32_t>(i % 7));
      std::string tag;
      EXPECT_TRUE(element.GetCExoString("Tag", &tag));
      EXPECT_EQ(tag, "OBJ_" + std::to_string(i));
      ASSERT_EQ(element.node()->fields.size(), 3u);
      const GffStructNode* inner = element.node()->fields[2].Struct();
      ASSERT_NE(inner, nullptr);
      std::int32_t value = 0;
      ASSERT_EQ(inner->fields.size(), 1u);
      std::memcpy(&value, inner->fields[0].Data(), sizeof(value));
      EXPECT_EQ(value, -i);
    }
  }
}

// The tree answers value lookups as the file it was read from does.
TEST_F(GffWriterTest, ValueGettersReadAsTheReaderReads) {
  GffReader& reader = Open(MakeStruct(
      0, {gfftest::ResRefField("Ref", "goblin01"),
          gfftest::ResRefField("Long", std::string(33, 'a')), gfftest::ResRefField("Empty", ""),
          gfftest::ExoString("Tag", "OLD"), gfftest::ExoString("Tag", "SECOND"),
          gfftest::ExoString("NoText", ""), gfftest::Float("X", 1.5f), gfftest::Byte("B", 1),
          gfftest::ExoString("ABCDEFGHIJKLMNOP", "sixteen")}));
  GffWriter writer;
  writer.InitializeFromReader(reader);
  const GffWriterStruct root = writer.GetRootStruct();
  const GffReaderStruct& in = reader.GetRootStruct();
  for (const char* label :
       {"Ref", "Long", "Empty", "Tag", "NoText", "X", "B", "None", "ABCDEFGHIJKLMNOP"}) {
    ResRef from_file{};
    ResRef from_tree{};
    ASSERT_EQ(root.GetCResRef(label, &from_tree), in.GetCResRef(label, &from_file)) << label;
    EXPECT_EQ(ResRefToString(from_tree), ResRefToString(from_file)) << label;
    std::string text_file = "unset";
    std::string text_tree = "unset";
    ASSERT_EQ(root.GetCExoString(label, &text_tree), in.GetCExoString(label, &text_file)) << label;
    EXPECT_EQ(text_tree, text_file) << label;
  }
  // Labels match as everywhere in the writer: a longer name matches nothing.
  std::string long_name;
  EXPECT_FALSE(root.GetCExoString("ABCDEFGHIJKLMNOPQ", &long_name));
  float x = 0;
  EXPECT_TRUE(root.GetFloat("X", &x));
  EXPECT_EQ(x, 1.5f);
  EXPECT_FALSE(root.GetFloat("B", &x));
  EXPECT_FALSE(root.GetFloat("None", &x));

  // Value bytes too short for what they announce.
  GffCompactVector<GffFieldNode>& fields = root.node()->fields;
  GffArena& arena = root.node()->arena();
  fields[0].ResizeData(arena, 3);  // "Ref": length byte 8, two characters
  fields[3].ResizeData(arena, 2);  // the first "Tag": half a length word
  fields[6].ResizeData(arena, 2);  // "X"
  ResRef name{};
  std::string text;
  EXPECT_FALSE(root.GetCResRef("Ref", &name));
  EXPECT_FALSE(root.GetCExoString("Tag", &text));
  EXPECT_FALSE(root.GetFloat("X", &x));
}

TEST_F(GffWriterTest, StructAndListFieldsMergeValueFieldsRepeat) {
  Struct child = MakeStruct(5, {gfftest::Byte("X", 1)});
  GffReader& reader =
      Open(MakeStruct(0, {gfftest::StructField("S", child), gfftest::ListField("L", {child}),
                          gfftest::Byte("V", 2)}));
  const GffReaderStruct& source = reader.GetRootStruct();
  GffWriter writer;
  GffWriterStruct root = writer.GetRootStruct();
  for (int pass = 0; pass < 2; ++pass) {
    for (std::uint32_t i = 0; i < 3; ++i) root.CopyField(source, i, kGffCopyDepth);
  }
  GffStructNode* node = root.node();
  EXPECT_EQ(Labels(*writer.labels(), node), (std::vector<std::string>{"S", "L", "V", "V"}));
  ASSERT_TRUE(node->fields[0].Struct() != nullptr);
  EXPECT_EQ(node->fields[0].Struct()->type, 5u);  // created with the reader child's type
  EXPECT_EQ(Labels(*writer.labels(), node->fields[0].Struct()),
            (std::vector<std::string>{"X", "X"}));
  EXPECT_EQ(node->fields[1].List().size(), 2u);

  // An existing struct keeps its own type and fields first.
  GffWriter other;
  GffWriterStruct existing = other.GetRootStruct().GetOrCreateStruct("S", 77);
  existing.CopyField(source, 2, kGffCopyDepth);
  other.GetRootStruct().CopyField(source, 0, kGffCopyDepth);
  EXPECT_EQ(existing.node()->type, 77u);
  EXPECT_EQ(Labels(*other.labels(), existing.node()), (std::vector<std::string>{"V", "X"}));
}

TEST_F(GffWriterTest, MergeClashesWithAFieldOfAnotherType) {
  GffReader& reader = Open(
      MakeStruct(0, {gfftest::StructField("S", MakeStruct(1, {})), gfftest::ListField("L", {})}));
  GffReader& values = Open(MakeStruct(0, {gfftest::Byte("S", 1), gfftest::Byte("L", 1)}));
  GffWriter writer;
  GffWriterStruct root = writer.GetRootStruct();
  // Puts Byte fields named S and L in place first, so the struct and the list copied below find
  // their labels taken by another type.
  root.CopyStruct(values.GetRootStruct(), kGffCopyDepth);
  for (std::uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(FailureOf([&] { root.CopyField(reader.GetRootStruct(), i, kGffCopyDepth); }),
              "Type mismatch when updating GFF field.");
  }
  // The clash is raised without adding a second field under the same label, so the two Byte fields
  // are still the only ones.
  EXPECT_EQ(root.node()->fields.size(), 2u);
}

TEST_F(GffWriterTest, DeleteThenCopyMovesTheFieldToTheEnd) {
  GffReader& instance =
      Open(MakeStruct(0, {gfftest::Byte("A", 1), gfftest::Byte("B", 2), gfftest::Byte("C", 3)}));
  GffReader& tmpl = Open(MakeStruct(0, {gfftest::Byte("B", 20)}));
  GffWriter writer;
  writer.InitializeFromReader(instance);
  GffWriterStruct root = writer.GetRootStruct();
  root.DeleteField("B");
  root.CopyField(tmpl.GetRootStruct(), 0, kGffCopyDepth);
  EXPECT_EQ(Labels(*writer.labels(), root.node()), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(root.node()->fields[2].DataBytes(), std::vector<std::uint8_t>{20});
  root.DeleteField("Missing");
  root.DeleteField("ABCDEFGHIJKLMNOPQ");
  EXPECT_EQ(root.node()->fields.size(), 3u);
}

TEST_F(GffWriterTest, DuplicateLabelsDeleteTheFirstOnly) {
  GffReader& reader =
      Open(MakeStruct(0, {gfftest::Byte("A", 1), gfftest::Byte("A", 2), gfftest::Byte("Z", 3)}));
  GffWriter writer;
  writer.InitializeFromReader(reader);
  writer.GetRootStruct().DeleteField("A");
  const GffStructNode* root = writer.GetRootStruct().node();
  EXPECT_EQ(Labels(*writer.labels(), root), (std::vector<std::string>{"A", "Z"}));
  EXPECT_EQ(root->fields[0].DataBytes(), std::vector<std::uint8_t>{2});
}

TEST_F(GffWriterTest, FindOrAddField) {
  GffWriter writer;
  GffWriterStruct root = writer.GetRootStruct();
  bool created = false;
  GffFieldNode& added = root.FindOrAddField(4, "Count", &created);
  EXPECT_TRUE(created);
  EXPECT_EQ(added.Type(), 4u);
  EXPECT_EQ(added.Flags(), 0u);
  root.FindOrAddField(4, "Count", &created);
  EXPECT_FALSE(created);
  EXPECT_EQ(FailureOf([&] { root.FindOrAddField(5, "Count", &created); }),
            "Type mismatch when updating GFF field.");
  EXPECT_EQ(root.node()->fields.size(), 1u);

  // A name of 17 characters is never found, and its field keeps 16.
  root.FindOrAddField(4, "ABCDEFGHIJKLMNOPQ", &created);
  EXPECT_TRUE(created);
  root.FindOrAddField(4, "ABCDEFGHIJKLMNOPQ", &created);
  EXPECT_TRUE(created);
  ASSERT_EQ(root.node()->fields.size(), 3u);
  EXPECT_EQ(std::string(root.labels().Bytes(root.node()->fields[1].LabelId()), 16),
            "ABCDEFGHIJKLMNOP");
  // ... but the 16-character name is.
  root.FindOrAddField(4, "ABCDEFGHIJKLMNOP", &created);
  EXPECT_FALSE(created);
  EXPECT_EQ(root.node()->fields.size(), 3u);
  // A field keeps its type code in a byte: the format's codes end at 17.
  EXPECT_EQ(root.FindOrAddField(255, "Max", &created).Type(), 255u);
  EXPECT_EQ(FailureOf([&] { root.FindOrAddField(256, "TooBig", &created); }),
            "GFF field type is out of range.");
  EXPECT_EQ(root.node()->fields.size(), 4u);
}

TEST_F(GffWriterTest, CreateStructsAndLists) {
  GffWriter writer;
  GffWriterStruct root = writer.GetRootStruct();
  GffWriterStruct s = root.GetOrCreateStruct("S", 3);
  EXPECT_EQ(s.node()->type, 3u);
  EXPECT_EQ(root.GetOrCreateStruct("S", 9).node(), s.node());
  EXPECT_EQ(s.node()->type, 3u);
  GffFieldNode& list = root.GetOrCreateList("L");
  EXPECT_EQ(list.Type(), 15u);
  EXPECT_TRUE(list.List().empty());
  GffWriterStruct first = root.AppendListElement("L", 1);
  GffWriterStruct second = root.AppendListElement("L", 2);
  GffWriterStruct element;
  ASSERT_TRUE(root.GetListElement("L", 1, &element));
  EXPECT_EQ(element.node(), second.node());
  EXPECT_EQ(element.node()->type, 2u);
  EXPECT_NE(first.node(), second.node());
  EXPECT_EQ(FailureOf([&] { root.AppendListElement("S", 1); }),
            "Type mismatch when updating GFF field.");
  EXPECT_EQ(FailureOf([&] { root.GetOrCreateStruct("L", 1); }),
            "Type mismatch when updating GFF field.");
  EXPECT_EQ(root.node()->fields.size(), 2u);
}

TEST_F(GffWriterTest, DeletedStructStaysAliveForItsHandle) {
  GffWriter writer;
  GffWriterStruct root = writer.GetRootStruct();
  GffWriterStruct child = root.GetOrCreateStruct("S", 3);
  child.GetOrCreateList("Inner");
  root.DeleteField("S");
  EXPECT_TRUE(root.node()->fields.empty());
  EXPECT_EQ(child.node()->type, 3u);
  EXPECT_EQ(Labels(*writer.labels(), child.node()), std::vector<std::string>{"Inner"});
}

// Trees of one table: a label one tree looked for before any tree had it
// is found once another tree has added it and a copy brought it in.
TEST_F(GffWriterTest, LookupsFindLabelsAddedSinceThroughTheSharedTable) {
  GffReader& reader = Open(MakeStruct(0, {gfftest::ExoString("Later", "copied")}));
  const auto labels = std::make_shared<GffLabelTable>();
  GffWriter first(labels);
  GffWriter second(labels);
  GffWriterStruct root = first.GetRootStruct();
  std::string text;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_FALSE(root.GetCExoString("Later", &text));
    bool created = false;
    if (round == 0) second.GetRootStruct().FindOrAddField(kGffByte, "Later", &created);
    root.CopyStruct(reader.GetRootStruct(), kGffCopyDepth);
    ASSERT_TRUE(root.GetCExoString("Later", &text));
    EXPECT_EQ(text, "copied");
    root.DeleteField("Later");
  }
  EXPECT_TRUE(root.node()->fields.empty());
}

TEST_F(GffWriterTest, HandleWithoutWriterEditsItsNode) {
  GffReader& reader =
      Open(MakeStruct(0, {gfftest::StructField("S", MakeStruct(2, {gfftest::Byte("X", 1)}))}));
  GffArena arena;
  SharedRef<GffStructNode> node = GffStructNode::New(arena);
  GffLabelTable labels;
  GffWriterStruct scratch(&labels, node);
  scratch.CopyField(reader.GetRootStruct(), 0, kGffCopyDepth);
  ASSERT_EQ(node->fields.size(), 1u);
  EXPECT_EQ(Labels(scratch.labels(), node->fields[0].Struct()), std::vector<std::string>{"X"});
}

// A chain of |levels| structs below the root, each holding the next.
Struct Chain(int levels, bool end_with_list) {
  // Built from the inside out, since a struct holds its children by value. For three levels, type
  // 3 with V is wrapped in type 2, then in type 1, then in the root, so a struct's type equals its
  // depth.
  Struct innermost = MakeStruct(static_cast<std::uint32_t>(levels), {gfftest::Byte("V", 1)});
  if (end_with_list) innermost.fields.push_back(gfftest::ListField("Empty", {}));
  Struct current = innermost;
  for (int level = levels - 1; level >= 1; --level) {
    current =
        MakeStruct(static_cast<std::uint32_t>(level), {gfftest::StructField("Next", current)});
  }
  return MakeStruct(0, {gfftest::StructField("Next", current)});
}

TEST_F(GffWriterTest, DepthBudget) {
  struct Case {
    int levels;
    bool end_with_list;
    bool copies;
  };
  const Case cases[] = {{32, false, true}, {33, false, false}, {31, true, true}, {32, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    GffReader& reader = Open(Chain(c.levels, c.end_with_list));
    GffWriter writer;
    const std::string error = FailureOf([&] { writer.InitializeFromReader(reader); });
    EXPECT_EQ(error, c.copies ? "(no error)" : "Exceeded maximum nested structure depth.");
    if (c.copies) {
      GffStructNode* node = writer.GetRootStruct().node();
      for (int level = 0; level < c.levels; ++level) node = node->fields[0].Struct();
      EXPECT_EQ(node->type, static_cast<std::uint32_t>(c.levels));
    }
  }
  // The budget a caller passes counts from where the copy starts.
  GffReader& reader = Open(Chain(2, false));
  GffWriter writer;
  EXPECT_EQ(FailureOf([&] { writer.GetRootStruct().CopyStruct(reader.GetRootStruct(), 1); }),
            "Exceeded maximum nested structure depth.");
  EXPECT_EQ(FailureOf([&] { writer.GetRootStruct().CopyField(reader.GetRootStruct(), 0, 0); }),
            "Exceeded maximum nested structure depth.");
}

TEST_F(GffWriterTest, CopyFailures) {
  gfftest::Layout layout;
  Struct child = MakeStruct(2, {gfftest::Byte("X", 1)});
  const Struct root = MakeStruct(
      0, {gfftest::Byte("A", 1), gfftest::StructField("S", child), gfftest::ListField("L", {child}),
          gfftest::RawField(16, "T16", {1, 2, 3, 4}), gfftest::Byte("Z", 1)});
  const std::vector<std::uint8_t> good = gfftest::Encode(root, {}, &layout);
  const std::uint32_t labels = gfftest::ReadHeader(good)[7];
  struct Case {
    const char* name;
    std::size_t offset;  // word to patch
    std::uint32_t value;
    std::uint32_t field;  // the field to copy
    const char* message;
  };
  const Case cases[] = {
      {"type 16", 0, 0, 3, "Failed to retrieve field raw data."},
      {"bad value label", layout.field_entries[0] + 4, labels, 0,
       "Failed to retrieve field raw data."},
      {"bad struct index", layout.field_entries[1] + 8, 99, 1,
       "Failed to retrieve structure by index."},
      {"bad struct label", layout.field_entries[1] + 4, labels, 1,
       "Failed to retrieve structure label."},
      {"bad list label", layout.field_entries[2] + 4, labels, 2, "Failed to retrieve list label."},
      {"bad field index", layout.struct_entries[0] + 4, 0xFFFFFFF0u, 0,
       "Failed to query field type."},
      {"field number past the struct", 0, 0, 5, "Failed to query field type."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = good;
    if (c.offset != 0) gfftest::PutWord(&bytes, c.offset, c.value);
    GffReader& reader = OpenBytes(bytes);
    GffWriter writer;
    writer.GetRootStruct().GetOrCreateList("Before");
    EXPECT_EQ(FailureOf([&] {
                writer.GetRootStruct().CopyField(reader.GetRootStruct(), c.field, kGffCopyDepth);
              }),
              c.message);
    // Nothing half-made is left behind by a failing value copy.
    EXPECT_EQ(Labels(*writer.labels(), writer.GetRootStruct().node()).front(), "Before");
    if (c.field == 0 || c.field == 3) {
      EXPECT_EQ(writer.GetRootStruct().node()->fields.size(), 1u);
    }
    // The failure names the file copied from among its parts.
    ASSERT_FALSE(reader.path().empty());
    try {
      writer.GetRootStruct().CopyField(reader.GetRootStruct(), c.field, kGffCopyDepth);
      ADD_FAILURE() << "copied";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.file(), reader.path());
      EXPECT_EQ(error.what_failed(), c.message);
    }
  }
}

TEST_F(GffWriterTest, FailedCopyStructKeepsWhatWasCopied) {
  GffReader& reader =
      Open(MakeStruct(0, {gfftest::Byte("A", 1), gfftest::Byte("B", 2),
                          gfftest::RawField(16, "T16", {1}), gfftest::Byte("C", 3)}));
  GffWriter writer;
  EXPECT_EQ(FailureOf([&] { writer.InitializeFromReader(reader); }),
            "Failed to retrieve field raw data.");
  EXPECT_EQ(Labels(*writer.labels(), writer.GetRootStruct().node()),
            (std::vector<std::string>{"A", "B"}));
}

TEST_F(GffWriterTest, UnreadableListElementFailsTheCopy) {
  gfftest::Layout layout;
  Struct element = MakeStruct(3, {gfftest::Byte("X", 1)});
  std::vector<std::uint8_t> bytes = gfftest::Encode(
      MakeStruct(0, {gfftest::ListField("Creature List", {element, element, element})}), {},
      &layout);
  const std::uint32_t structs = gfftest::ReadHeader(bytes)[3];
  gfftest::PutWord(&bytes, layout.list_runs[0] + 8, structs);  // the second element
  GffReader& reader = OpenBytes(bytes);
  GffWriter writer;
  EXPECT_EQ(FailureOf([&] { writer.InitializeFromReader(reader); }),
            "Failed to retrieve list element.");
  // The same bytes in memory have no file to name.
  GffReader in_memory(bytes.data(), bytes.size(), nullptr);
  try {
    GffWriter copy;
    copy.InitializeFromReader(in_memory);
    ADD_FAILURE() << "copied";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.file(), "");
    EXPECT_EQ(error.what_failed(), "Failed to retrieve list element.");
  }

  // A count larger than the run the file holds fails the same way.
  bytes = gfftest::Encode(MakeStruct(0, {gfftest::ListField("L", {element})}), {}, &layout);
  gfftest::PutWord(&bytes, layout.list_runs[0], 2);
  GffReader& counted = OpenBytes(bytes);
  GffWriter second;
  EXPECT_EQ(FailureOf([&] { second.InitializeFromReader(counted); }),
            "Failed to retrieve list element.");
}

TEST_F(GffWriterTest, StructNamedFromSeveralPlacesStopsTheCopy) {
  // Each level has two Struct fields; the damage points both at the next
  // level. With two labels a deep copy would make 2^levels nodes; with one
  // label the second field merges into the first field's node, making no
  // new node but copying the next level's fields 2^levels times.
  struct Case {
    const char* second_label;
    int levels;
  };
  // Followed blindly, 30 levels with two labels would mean about a billion nodes. The single label
  // needs only 18 levels to reach 262,144 repeated copies, which a limit on nodes alone would not
  // notice.
  const Case cases[] = {{"R", 30}, {"L", 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second_label);
    Struct current = MakeStruct(static_cast<std::uint32_t>(c.levels), {gfftest::Byte("V", 1)});
    for (int level = c.levels - 1; level >= 0; --level) {
      // The second field gets an empty placeholder struct, so the encoder writes a valid file with
      // its own struct index there, ready to be redirected.
      current = MakeStruct(static_cast<std::uint32_t>(level),
                           {gfftest::StructField("L", current),
                            gfftest::StructField(c.second_label, MakeStruct(99, {}))});
    }
    gfftest::Layout layout;
    std::vector<std::uint8_t> bytes = gfftest::Encode(current, {}, &layout);
    // Fields are numbered struct by struct: field 2k is a struct's first
    // Struct field and 2k + 1 its second.
    for (std::size_t f = 1; f < layout.field_entries.size(); f += 2) {
      const std::uint32_t entry = layout.field_entries[f];
      const std::uint32_t first = layout.field_entries[f - 1];
      // Guards the numbering the patch depends on. If the encoder ordered fields differently, the
      // test would stop here instead of damaging some other field.
      ASSERT_EQ(gfftest::GetWord(bytes, entry), static_cast<std::uint32_t>(kGffStruct));
      // Copies the struct index of the first field over that of the second, so both name the same
      // struct. With 30 levels there are 61 fields, and the odd ones from 1 to 59 are redirected.
      gfftest::PutWord(&bytes, entry + 8, gfftest::GetWord(bytes, first + 8));
    }
    GffReader& reader = OpenBytes(bytes);
    GffWriter writer;
    EXPECT_EQ(FailureOf([&] { writer.InitializeFromReader(reader); }),
              "GFF file references a structure more than once.");

    // The undamaged file copies: one node per struct.
    GffReader& good = Open(current);
    GffWriter copy;
    EXPECT_EQ(FailureOf([&] { copy.InitializeFromReader(good); }), "(no error)");
  }
}

TEST_F(GffWriterTest, StructsSharingTheirFieldsStopTheCopy) {
  // The damage gives every list element the field list of the first, 300
  // fields long: 90,000 field copies from a file of 900 field records.
  const int kElements = 300;
  std::vector<gfftest::Field> wide;
  for (int i = 0; i < kElements; ++i) wide.push_back(gfftest::Byte("F" + std::to_string(i), 1));
  std::vector<Struct> elements = {MakeStruct(1, wide)};
  for (int i = 1; i < kElements; ++i) {
    // These elements have only two fields each, so nearly all the work in the damaged file comes
    // from reading the first element's fields again.
    elements.push_back(MakeStruct(1, {gfftest::Byte("A", 1), gfftest::Byte("B", 2)}));
  }
  const Struct root = MakeStruct(0, {gfftest::ListField("L", elements)});
  gfftest::Layout layout;
  std::vector<std::uint8_t> bytes = gfftest::Encode(root, {}, &layout);
  // Record 0 is the root, so record 1 is the first element and the loop below redirects the
  // remaining 299.
  const std::uint32_t first = layout.struct_entries[1];
  for (int i = 2; i <= kElements; ++i) {
    // The place of the fields and their number have to be copied together; with the place alone,
    // each element would still claim only two fields.
    gfftest::PutWord(&bytes, layout.struct_entries[i] + 4, gfftest::GetWord(bytes, first + 4));
    gfftest::PutWord(&bytes, layout.struct_entries[i] + 8, gfftest::GetWord(bytes, first + 8));
  }
  GffReader& reader = OpenBytes(bytes);
  GffWriter writer;
  EXPECT_EQ(FailureOf([&] { writer.InitializeFromReader(reader); }),
            "GFF file references a structure more than once.");

  GffReader& good = Open(root);
  GffWriter copy;
  EXPECT_EQ(FailureOf([&] { copy.InitializeFromReader(good); }), "(no error)");
  // Each copy from a reader counts anew.
  for (int pass = 0; pass < 3; ++pass) {
    // Going through the same structs again in a new call is legitimate and must not count as a
    // repeated reference. The list merges each time, so one copy and three more leave 1,200
    // elements.
    copy.GetRootStruct().CopyField(good.GetRootStruct(), 0, kGffCopyDepth);
  }
  EXPECT_EQ(copy.GetRootStruct().node()->fields[0].List().size(), 4u * kElements);
}

}  // namespace

namespace {

std::uint32_t LabelId(GffLabelTable& labels, const char* text) {
  char key[16];
  GffLabelBytes(text, std::strlen(text), key);
  return labels.Intern(key);
}

TEST(GffFieldNodeTest, ValueBytesKeepLeadingBytesAcrossTheInlineLimit) {
  GffLabelTable labels;
  // Sizes around the 9 bytes kept inside the field, the arena's 16-
  // and 32-byte slots (a 4-byte size, then the bytes), and the 250 bytes up
  // to which the field itself also tells a block's size.
  const std::size_t sizes[] = {0,   3,   9,    10,  12,  13, 28, 29, 40, 250,
                               251, 252, 1000, 250, 251, 28, 9,  5,  12, 0};
  GffArena arena;
  GffFieldNode data(kGffVoid, LabelId(labels, "Blob"));
  std::vector<std::uint8_t> model;
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    data.ResizeData(arena, size);
    model.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
      if (model[i] == 0) model[i] = data.Data()[i] = static_cast<std::uint8_t>(i + 1);
    }
    EXPECT_EQ(data.DataBytes(), model);
    GffFieldNode copy = data.Copy(arena);
    EXPECT_EQ(copy.DataBytes(), model);
    GffFieldNode moved = std::move(copy);
    EXPECT_EQ(moved.DataBytes(), model);
    EXPECT_EQ(labels.Text(moved.LabelId()), "Blob");
    EXPECT_EQ(moved.Type(), static_cast<std::uint32_t>(kGffVoid));
    EXPECT_EQ(copy.DataSize(), 0u);
    copy = moved.Copy(arena);
    moved.Release(arena);
    moved = GffFieldNode{};
    EXPECT_EQ(copy.DataBytes(), model);
    EXPECT_EQ(labels.Text(moved.LabelId()), "");
  }
  data.AssignData(arena, model.data(), 0);
  EXPECT_EQ(data.DataSize(), 0u);
}

TEST(GffFieldNodeTest, AssignedBytesReplaceWhatTheFieldHeld) {
  GffLabelTable labels;
  // Every change between no bytes, bytes in the field, and heap blocks of
  // one pool size, another, and the general heap; the same size again.
  const std::size_t sizes[] = {0,  9,  10, 28, 29, 44, 45, 200, 200, 29,
                               12, 12, 3,  40, 0,  45, 44, 100, 9,   0};
  GffArena arena;
  GffFieldNode field(kGffVoid, LabelId(labels, "Blob"));
  std::size_t previous = 0;
  for (std::size_t size : sizes) {
    SCOPED_TRACE(testing::Message() << previous << " -> " << size);
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(size + 3 * i);
    field.AssignData(arena, bytes.data(), size);
    EXPECT_EQ(field.DataBytes(), bytes);
    EXPECT_EQ(labels.Text(field.LabelId()), "Blob");
    GffFieldNode copy = field.Copy(arena);
    EXPECT_EQ(copy.DataBytes(), bytes);
    previous = size;
  }
  GffFieldNode list(kGffList, LabelId(labels, "L"));
  list.AssignData(arena, nullptr, 0);
  const std::uint8_t byte = 1;
  EXPECT_THROW(list.AssignData(arena, &byte, 1), std::logic_error);
  EXPECT_TRUE(std::as_const(list).List().empty());
}

TEST(GffFieldNodeTest, CopiesShareChildrenAndOnlyListsHaveElements) {
  GffLabelTable labels;
  GffArena arena;
  SharedRef<GffStructNode> node = GffStructNode::New(arena);
  GffFieldNode list(kGffList, LabelId(labels, "L"));
  list.List().push_back(arena, node);
  GffFieldNode structure(kGffStruct, LabelId(labels, "S"));
  EXPECT_EQ(structure.Struct(), nullptr);
  structure.SetStruct(arena, node);
  EXPECT_EQ(node.use_count(), 3u);
  {
    GffFieldNode list_copy = list.Copy(arena);
    GffFieldNode struct_copy = structure.Copy(arena);
    EXPECT_EQ(list_copy.List()[0].get(), node.get());
    EXPECT_EQ(struct_copy.Struct(), node.get());
    EXPECT_EQ(node.use_count(), 5u);
    GffFieldNode moved = std::move(list_copy);
    EXPECT_TRUE(std::as_const(list_copy).List().empty());
    EXPECT_EQ(node.use_count(), 5u);
  }
  EXPECT_EQ(node.use_count(), 3u);
  // A Struct field's child is not a list element; value fields have neither.
  EXPECT_TRUE(std::as_const(structure).List().empty());
  EXPECT_EQ(structure.DataSize(), 0u);
  EXPECT_EQ(list.Struct(), nullptr);
  GffFieldNode value(kGffByte, LabelId(labels, "V"));
  EXPECT_TRUE(std::as_const(value).List().empty());
  EXPECT_EQ(value.Struct(), nullptr);
}

TEST(GffArenaTest, BlocksOfEverySizeStayApartAcrossSlabs) {
  // More blocks of each size than the largest slab holds, sizes that do not
  // divide a slab among them, and sizes beyond the largest slot.
  GffArena arena;
  const std::size_t sizes[] = {5, 16, 17, 24, 25, 32, 33, 41, 48, 49, 100};
  std::set<std::uint8_t*> first_round;
  for (int round = 0; round < 2; ++round) {
    std::vector<std::pair<std::uint8_t*, std::size_t>> blocks;
    for (int i = 0; i < 6000; ++i) {
      for (std::size_t size : sizes) {
        std::uint8_t* block = arena.Allocate(size);
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0u);
        std::memset(block, static_cast<int>(blocks.size() % 251), size);
        blocks.emplace_back(block, size);
      }
    }
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const auto [block, size] = blocks[b];
      for (std::size_t i = 0; i < size; ++i) {
        ASSERT_EQ(block[i], b % 251) << "block " << b << " of " << size << " bytes";
      }
    }
    // Freed slots are handed out again in the second round.
    std::size_t reused = 0;
    for (const auto& [block, size] : blocks) {
      if (round == 0 && size <= GffArena::kLargestSlot) first_round.insert(block);
      if (round == 1 && first_round.count(block) != 0) ++reused;
    }
    if (round == 1) {
      EXPECT_EQ(reused, first_round.size());
    }
    for (const auto& [block, size] : blocks) arena.Free(block, size);
  }
}

// An arena made for a tree of a known size serves it from one slab of about
// that size: the slots follow one another, none is lost to a slab too small.
TEST(GffArenaTest, ArenaForAKnownSizeServesItFromOneSlab) {
  for (std::size_t expected : {0, 100, 256, 1000, 5000, 300000}) {
    SCOPED_TRACE(expected);
    GffArena arena(expected);
    // The smallest slab is 256 bytes, the largest 256 KiB.
    std::size_t slots = (expected < 256 ? 256 : expected > 262144 ? 262144 : expected) / 16;
    std::uint8_t* previous = arena.Allocate(16);
    for (std::size_t i = 1; i < slots; ++i) {
      std::uint8_t* block = arena.Allocate(16);
      ASSERT_EQ(block, previous + 16) << "slot " << i;
      previous = block;
    }
  }
}

// A tree's blocks go back to its arena as the tree changes, so that a tree
// edited over and over does not grow: a field replaced by one of the same
// size takes the slot the old one gave back.
TEST(GffArenaTest, FieldsGiveTheirBlocksBackToTheirArena) {
  GffArena arena;
  GffLabelTable labels;
  const std::uint8_t bytes[20] = {1, 2, 3};
  GffFieldNode field(kGffVoid, LabelId(labels, "Blob"));
  field.AssignData(arena, bytes, sizeof(bytes));
  const std::uint8_t* first = field.Data();
  field.Release(arena);
  EXPECT_EQ(field.DataSize(), 0u);
  field.AssignData(arena, bytes, sizeof(bytes));
  EXPECT_EQ(field.Data(), first);
  EXPECT_EQ(field.DataBytes(), std::vector<std::uint8_t>(bytes, bytes + sizeof(bytes)));

  SharedRef<GffStructNode> node = GffStructNode::New(arena, 7);
  const GffStructNode* old_node = node.get();
  node->fields.emplace_back(arena, kGffVoid, LabelId(labels, "A")).AssignData(arena, bytes, 20);
  node.Reset();
  node = GffStructNode::New(arena, 8);
  EXPECT_EQ(node.get(), old_node);
  EXPECT_EQ(node->type, 8u);
  EXPECT_TRUE(node->fields.empty());
}

TEST(GffNodeListTest, CopiesShareNodesAndMovesTakeThem) {
  GffArena arena;
  GffNodeList<GffStructNode> list;
  std::vector<GffStructNode*> nodes;
  for (int i = 0; i < 9; ++i) {
    SharedRef<GffStructNode> node = GffStructNode::New(arena, static_cast<std::uint32_t>(i));
    nodes.push_back(node.get());
    list.push_back(arena, node);
  }
  GffNodeList<GffStructNode> copy = list.Copy(arena);
  ASSERT_EQ(copy.size(), 9u);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(copy[i].get(), nodes[i]);
    EXPECT_EQ(list[i].use_count(), 2u);
  }
  GffNodeList<GffStructNode> moved = std::move(copy);
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(moved.back()->type, 8u);
  // Emptied, the vector keeps its block for what comes next.
  const SharedRef<GffStructNode>* block = moved.begin();
  moved.clear(arena);
  EXPECT_EQ(list[0].use_count(), 1u);
  EXPECT_TRUE(moved.empty());
  moved.push_back(arena, list[1]);
  EXPECT_EQ(moved.begin(), block);
  EXPECT_EQ(moved.front().get(), nodes[1]);
}

}  // namespace

namespace {

// Adds nothing to the fixture; the separate name only groups these tests under their own suite.
class GffWriterLargeStructTest : public GffWriterTest {};

// Structs of many fields are matched through an index; the results must be
// those of the plain scan.
TEST_F(GffWriterLargeStructTest, MergesAndClashesLikeSmallStructs) {
  for (int padding : {0, 140}) {
    SCOPED_TRACE(padding);
    std::vector<gfftest::Field> fields;
    for (int i = 0; i < padding; ++i) fields.push_back(gfftest::Byte("P" + std::to_string(i), 1));
    fields.push_back(gfftest::StructField("S", MakeStruct(1, {gfftest::Byte("X", 1)})));
    fields.push_back(gfftest::Byte("V", 1));
    fields.push_back(gfftest::StructField("S", MakeStruct(2, {gfftest::Byte("Y", 2)})));
    fields.push_back(gfftest::ListField("L", {MakeStruct(3, {})}));
    fields.push_back(gfftest::Byte("V", 2));
    fields.push_back(gfftest::ListField("L", {MakeStruct(4, {})}));
    fields.push_back(gfftest::ListField("V", {}));
    GffReader& reader = Open(MakeStruct(0, fields));
    GffWriter writer;
    EXPECT_EQ(FailureOf([&] { writer.InitializeFromReader(reader); }),
              "Type mismatch when updating GFF field.");
    const GffStructNode* root = writer.GetRootStruct().node();
    ASSERT_EQ(root->fields.size(), static_cast<std::size_t>(padding) + 4);
    const GffFieldNode& s = root->fields[padding];
    EXPECT_EQ(Labels(*writer.labels(), s.Struct()), (std::vector<std::string>{"X", "Y"}));
    EXPECT_EQ(s.Struct()->type, 1u);
    EXPECT_EQ(root->fields[padding + 2].List().size(), 2u);
    EXPECT_EQ(LabelOf(*writer.labels(), root->fields[padding + 3]), "V");
  }
}

}  // namespace

}  // namespace kestrane
