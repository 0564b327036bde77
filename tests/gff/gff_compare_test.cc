#include "gff/gff_compare.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gff/gff_reader.h"
#include "gff/gff_writer.h"
#include "support/common/temp_dir.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {

namespace {

using gfftest::Field;
using gfftest::Struct;

Struct MakeStruct(std::uint32_t type, std::vector<Field> fields) {
  Struct s;
  s.type = type;
  s.fields = std::move(fields);
  return s;
}

// Writer trees built the way the refresh builds them: encoded, read back,
// copied into a writer; all of them share one label table, as the trees
// compared must.
class GffCompareTest : public ::testing::Test {
 protected:
  const GffStructNode& Tree(const Struct& root) {
    const std::string path = dir_.Join("f" + std::to_string(writers_.size()) + ".gff");
    gfftest::WriteFile(path, gfftest::Encode(root));
    GffReader reader(path, nullptr);
    writers_.push_back(std::make_unique<GffWriter>(labels_));
    writers_.back()->InitializeFromReader(reader);
    return *writers_.back()->GetRootStruct().node();
  }

  std::vector<std::string> DifferingLabels(const Struct& a, const Struct& b) {
    std::vector<GffFieldDifference> differences;
    DiffStructFields(Tree(a), Tree(b), &differences);
    std::vector<std::string> labels;
    for (const GffFieldDifference& d : differences) {
      std::string label =
          labels_->Text(d.new_field != nullptr ? d.new_field->LabelId() : d.old_field->LabelId());
      if (d.old_field == nullptr) label += "+";
      if (d.new_field == nullptr) label += "-";
      labels.push_back(label);
    }
    return labels;
  }

  TempDir dir_;
  std::shared_ptr<GffLabelTable> labels_ = std::make_shared<GffLabelTable>();
  std::vector<std::unique_ptr<GffWriter>> writers_;
};

TEST_F(GffCompareTest, TellsValueChangesFromMovesAtEveryLevel) {
  const Struct element_a = MakeStruct(3, {gfftest::Byte("x", 1), gfftest::ExoString("s", "a")});
  const Struct element_b = MakeStruct(3, {gfftest::Byte("x", 2), gfftest::ExoString("s", "a")});
  // Holds the fields of element_a in the other order, so it must compare equal to it inside a
  // list.
  const Struct moved_element = MakeStruct(3, {gfftest::ExoString("s", "a"), gfftest::Byte("x", 1)});
  struct Case {
    const char* what;
    Struct old_root;
    Struct new_root;
    bool equal;
    std::vector<std::string> differing;  // "+" only new, "-" only old
  };
  // Differences are reported at the root only: a change inside "S" or "L" shows as that label. In
  // the last case the first R fields pair as 1 and 1 and the second as 2 and 3, so R is listed
  // once.
  const Case cases[] = {
      {"same fields",
       MakeStruct(0, {gfftest::Byte("A", 1), gfftest::Dword("B", 2)}),
       MakeStruct(0, {gfftest::Byte("A", 1), gfftest::Dword("B", 2)}),
       true,
       {}},
      {"fields only moved",
       MakeStruct(0, {gfftest::Byte("A", 1), gfftest::Dword("B", 2)}),
       MakeStruct(0, {gfftest::Dword("B", 2), gfftest::Byte("A", 1)}),
       true,
       {}},
      {"one value differs",
       MakeStruct(0, {gfftest::Byte("A", 1), gfftest::Dword("B", 2)}),
       MakeStruct(0, {gfftest::Dword("B", 3), gfftest::Byte("A", 1)}),
       false,
       {"B"}},
      {"same bytes, other type",
       MakeStruct(0, {gfftest::Dword("A", 5)}),
       MakeStruct(0, {gfftest::Int("A", 5)}),
       false,
       {"A"}},
      {"string grows",
       MakeStruct(0, {gfftest::ExoString("Tag", "DOOR")}),
       MakeStruct(0, {gfftest::ExoString("Tag", "DOOR2")}),
       false,
       {"Tag"}},
      {"label added and removed",
       MakeStruct(0, {gfftest::Byte("A", 1), gfftest::Byte("Old", 1)}),
       MakeStruct(0, {gfftest::Byte("New", 1), gfftest::Byte("A", 1)}),
       false,
       {"New+", "Old-"}},
      {"nested struct moves its fields",
       MakeStruct(0, {gfftest::StructField(
                         "S", MakeStruct(9, {gfftest::Byte("a", 1), gfftest::Byte("b", 2)}))}),
       MakeStruct(0, {gfftest::StructField(
                         "S", MakeStruct(9, {gfftest::Byte("b", 2), gfftest::Byte("a", 1)}))}),
       true,
       {}},
      {"nested struct type differs",
       MakeStruct(0, {gfftest::StructField("S", MakeStruct(9, {}))}),
       MakeStruct(0, {gfftest::StructField("S", MakeStruct(8, {}))}),
       false,
       {"S"}},
      {"list element moves its fields",
       MakeStruct(0, {gfftest::ListField("L", {element_a, element_b})}),
       MakeStruct(0, {gfftest::ListField("L", {moved_element, element_b})}),
       true,
       {}},
      {"list elements swap",
       MakeStruct(0, {gfftest::ListField("L", {element_a, element_b})}),
       MakeStruct(0, {gfftest::ListField("L", {element_b, element_a})}),
       false,
       {"L"}},
      {"list grows",
       MakeStruct(0, {gfftest::ListField("L", {element_a})}),
       MakeStruct(0, {gfftest::ListField("L", {element_a, element_a})}),
       false,
       {"L"}},
      {"repeated label matched in order",
       MakeStruct(0, {gfftest::Byte("R", 1), gfftest::Byte("X", 0), gfftest::Byte("R", 2)}),
       MakeStruct(0, {gfftest::Byte("X", 0), gfftest::Byte("R", 1), gfftest::Byte("R", 3)}),
       false,
       {"R"}},
  };
  // Both functions run on the same pair, so a case fails if equality and the list of differences
  // disagree.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(GffStructsEqual(Tree(c.old_root), Tree(c.new_root)), c.equal);
    EXPECT_EQ(DifferingLabels(c.old_root, c.new_root), c.differing);
  }
}

TEST_F(GffCompareTest, LargeStructsMatchLabelsWithoutScanning) {
  // Past the size at which fields are matched through a map: the reversed
  // order is still no difference, one changed value still is.
  std::vector<Field> forward;
  std::vector<Field> reversed;
  for (int i = 0; i < 40; ++i) forward.push_back(gfftest::Dword("F" + std::to_string(i), i));
  for (int i = 39; i >= 0; --i) reversed.push_back(gfftest::Dword("F" + std::to_string(i), i));
  EXPECT_TRUE(GffStructsEqual(Tree(MakeStruct(0, forward)), Tree(MakeStruct(0, reversed))));
  // The reversed list holds F39 at index 0, so index 5 is F34, whose value goes from 34 to 99.
  reversed[5] = gfftest::Dword("F34", 99);
  EXPECT_EQ(DifferingLabels(MakeStruct(0, forward), MakeStruct(0, reversed)),
            std::vector<std::string>{"F34"});
}

// A label repeated on both sides pairs its n-th fields in order, and the
// fields left over have no partner, in small structs and in large ones
// alike.
TEST_F(GffCompareTest, RepeatedLabelsPairInOrderInStructsOfAnySize) {
  for (int padding : {0, 30}) {
    SCOPED_TRACE(padding);
    // The old R values 1, 2, 3 meet the new 1 and 9: 1 pairs with 1, 2 with 9 gives "R", and 3 is
    // left over as "R-". Q is equal on both sides and N is only new.
    std::vector<Field> old_fields = {gfftest::Byte("R", 1), gfftest::Byte("Q", 5),
                                     gfftest::Byte("R", 2), gfftest::Byte("R", 3)};
    std::vector<Field> new_fields = {gfftest::Byte("Q", 5), gfftest::Byte("R", 1),
                                     gfftest::Byte("N", 0), gfftest::Byte("R", 9)};
    // Adds the same fields after the old ones but, reversed, before the new ones. They are equal,
    // so the expected list is the same for 4 fields as for 34.
    for (int i = 0; i < padding; ++i) {
      old_fields.push_back(gfftest::Dword("F" + std::to_string(i), i));
      new_fields.insert(new_fields.begin(), gfftest::Dword("F" + std::to_string(i), i));
    }
    EXPECT_EQ(DifferingLabels(MakeStruct(0, old_fields), MakeStruct(0, new_fields)),
              (std::vector<std::string>{"N+", "R", "R-"}));
  }
}

TEST_F(GffCompareTest, SnapshotShowsTheStructAsItWasBeforeAFieldReplacement) {
  // The refresh compares an instance with its own snapshot: the snapshot
  // must keep the old values and children although it shares them.
  const Struct inner = MakeStruct(4, {gfftest::Byte("v", 1)});
  const std::string instance_path = dir_.Join("instance.gff");
  const std::string template_path = dir_.Join("template.gff");
  gfftest::WriteFile(
      instance_path,
      gfftest::Encode(MakeStruct(0, {gfftest::ExoString("Tag", "old"), gfftest::Dword("Same", 7),
                                     gfftest::StructField("Inner", inner)})));
  gfftest::WriteFile(
      template_path,
      gfftest::Encode(
          MakeStruct(0, {gfftest::Dword("Same", 7), gfftest::ExoString("Tag", "new"),
                         gfftest::StructField("Inner", MakeStruct(4, {gfftest::Byte("v", 2)}))})));
  GffReader instance_reader(instance_path, nullptr);
  GffReader template_reader(template_path, nullptr);
  GffWriter writer;
  writer.InitializeFromReader(instance_reader);
  GffWriterStruct root = writer.GetRootStruct();

  const SharedRef<GffStructNode> before = SnapshotStruct(root);
  std::vector<GffFieldDifference> differences;
  DiffStructFields(*before, root, &differences);
  EXPECT_TRUE(differences.empty());

  root.ReplaceFields(template_reader.GetRootStruct(), {});
  DiffStructFields(*before, root, &differences);
  std::vector<std::string> labels;
  for (const GffFieldDifference& d : differences)
    labels.push_back(root.labels().Text(d.new_field->LabelId()));
  EXPECT_EQ(labels, (std::vector<std::string>{"Tag", "Inner"}));
  ASSERT_EQ(differences.size(), 2u);
  EXPECT_EQ(CountChangedEntries(*differences[1].old_field, *differences[1].new_field), 1u);
}

TEST_F(GffCompareTest, CountsChangedEntriesOfStructsAndLists) {
  const Struct one = MakeStruct(1, {gfftest::Byte("v", 1)});
  const Struct two = MakeStruct(1, {gfftest::Byte("v", 2)});
  struct Case {
    const char* what;
    Field old_field;
    Field new_field;
    std::size_t changed;
  };
  // List elements are compared place by place: {one} against {two, one, one} counts the changed
  // first element and two added ones, 3 in all. For structs, a changed, removed or added field
  // counts one each, and so does a different type: type 1 with "v" against an empty type 2 gives
  // 2. A value, or a list set against a struct, counts as one.
  const Case cases[] = {
      {"equal lists", gfftest::ListField("L", {one, two}), gfftest::ListField("L", {one, two}), 0},
      {"one element differs", gfftest::ListField("L", {one, two}),
       gfftest::ListField("L", {one, one}), 1},
      {"elements added", gfftest::ListField("L", {one}), gfftest::ListField("L", {two, one, one}),
       3},
      {"struct fields",
       gfftest::StructField("S", MakeStruct(1, {gfftest::Byte("a", 1), gfftest::Byte("b", 1)})),
       gfftest::StructField("S", MakeStruct(1, {gfftest::Byte("a", 2), gfftest::Byte("c", 1)})), 3},
      {"struct type", gfftest::StructField("S", one), gfftest::StructField("S", MakeStruct(2, {})),
       2},
      {"plain value", gfftest::Byte("S", 1), gfftest::Byte("S", 2), 1},
      {"list against struct", gfftest::ListField("S", {}), gfftest::StructField("S", one), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GffStructNode& a = Tree(MakeStruct(0, {c.old_field}));
    const GffStructNode& b = Tree(MakeStruct(0, {c.new_field}));
    // Each root was made with a single field, so index 0 is the field under test.
    EXPECT_EQ(CountChangedEntries(a.fields[0], b.fields[0]), c.changed);
  }
}

}  // namespace

}  // namespace kestrane
