// Which template labels count as a position, orientation or identity: the
// known names in any letter case, and any label holding "guid".
#include "app/placement_labels.h"

#include <gtest/gtest.h>

#include <string>

#include "gff/gff_reader.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {
namespace {

TEST(PlacementLabels, TellsPlacementAndIdentityLabelsApart) {
  struct Case {
    const char* label;
    bool placement;
  };
  const Case cases[] = {// Every known label, in the case the game writes and in others.
                        {"X", true},
                        {"y", true},
                        {"Z", true},
                        {"XPosition", true},
                        {"YPosition", true},
                        {"zposition", true},
                        {"Position", true},
                        {"Orientation", true},
                        {"Bearing", true},
                        {"XOrientation", true},
                        {"YOrientation", true},
                        {"ZORIENTATION", true},
                        {"OrientationX", true},
                        {"OrientationY", true},
                        {"OrientationZ", true},
                        {"OrientationW", true},
                        {"ObjectId", true},
                        {"ObjectID", true},
                        {"ID", true},
                        {"Id", true},
                        {"UUID", true},
                        {"uuid", true},
                        // "guid" anywhere, in any case, up to the longest label.
                        {"GUID", true},
                        {"ObjectGuid", true},
                        {"guidOfThing", true},
                        {"MyGUIDx", true},
                        {"aaaaaaaaaaaaguid", true},
                        // Near misses: one letter more or less, another letter, a prefix.
                        {"", false},
                        {"W", false},
                        {"XY", false},
                        {"Positions", false},
                        {"Positio", false},
                        {"XPos", false},
                        {"WPosition", false},
                        {"OrientationV", false},
                        {"Orientations", false},
                        {"ObjectIds", false},
                        {"Bearings", false},
                        {"IDs", false},
                        {"UUIDx", false},
                        {"gui", false},
                        {"GUD", false},
                        {"Gid", false},
                        {"g", false},
                        // Common template labels.
                        {"Tag", false},
                        {"LocName", false},
                        {"TemplateResRef", false},
                        {"Appearance", false},
                        {"VarTable", false},
                        {"Plot", false},
                        {"Portrait", false},
                        {"Useable", false},
                        {"Interruptable", false},
                        {"OnUsed", false},
                        // Longer than any label the format holds.
                        {"aaaaaaaaaaaaaguid", false},
                        {"XPositionXPositionX", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsPlacementLabel(c.label), c.placement) << c.label;
  }
}

TEST(PlacementLabels, ListsTheTopLevelOnesInOrder) {
  gfftest::Struct inner;
  inner.fields = {gfftest::Float("XPosition", 1)};
  gfftest::Struct root;
  root.fields = {gfftest::ExoString("Tag", "T"),       gfftest::Float("YPosition", 2),
                 gfftest::ExoString("Guid", "g"),      gfftest::Int("HP", 3),
                 gfftest::StructField("Inner", inner), gfftest::Float("Bearing", 4)};
  gfftest::EncodeOptions options;
  options.file_type = "UTP ";
  const std::vector<std::uint8_t> bytes = gfftest::Encode(root, options);
  GffReader reader(bytes.data(), bytes.size(), nullptr);
  EXPECT_EQ(PlacementLabels(reader.GetRootStruct()),
            (std::vector<std::string>{"YPosition", "Guid", "Bearing"}));
}

// Templates of one kind share a label block; the check remembers blocks
// that hold no placement label. A block that holds one only inside a struct
// must not be taken for clean: another file with the same block may have
// it at the top.
TEST(PlacementLabelCheck, AnswersAsEachFileOwnFieldsDo) {
  gfftest::EncodeOptions options;
  options.file_type = "UTP ";
  gfftest::Struct nested;
  nested.fields = {gfftest::Float("XPosition", 1)};
  gfftest::Struct inside;
  inside.fields = {gfftest::ExoString("Tag", "T"), gfftest::StructField("Inner", nested)};
  gfftest::Struct at_top;
  at_top.fields = {gfftest::ExoString("Tag", "T"), gfftest::StructField("Inner", {}),
                   gfftest::Float("XPosition", 2)};
  gfftest::Struct clean;
  clean.fields = {gfftest::ExoString("Tag", "T"), gfftest::Int("HP", 3)};
  gfftest::Struct clean_again;
  clean_again.fields = {gfftest::ExoString("Tag", "U"), gfftest::Int("HP", 4)};
  const std::vector<std::uint8_t> inside_bytes = gfftest::Encode(inside, options);
  const std::vector<std::uint8_t> top_bytes = gfftest::Encode(at_top, options);
  const std::vector<std::uint8_t> clean_bytes = gfftest::Encode(clean, options);
  const std::vector<std::uint8_t> clean_again_bytes = gfftest::Encode(clean_again, options);
  GffReader inside_file(inside_bytes.data(), inside_bytes.size(), nullptr);
  GffReader top_file(top_bytes.data(), top_bytes.size(), nullptr);
  GffReader clean_file(clean_bytes.data(), clean_bytes.size(), nullptr);
  GffReader clean_again_file(clean_again_bytes.data(), clean_again_bytes.size(), nullptr);
  const auto block = [](const GffReader& reader) {
    return std::string(reader.LabelRecordsInMemory(), 16 * reader.GetHeader().label_count);
  };
  ASSERT_EQ(block(inside_file), block(top_file));
  ASSERT_EQ(block(clean_file), block(clean_again_file));

  PlacementLabelCheck check;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(check.LabelsOf(inside_file), std::vector<std::string>{}) << round;
    EXPECT_EQ(check.LabelsOf(top_file), std::vector<std::string>{"XPosition"}) << round;
    EXPECT_EQ(check.LabelsOf(clean_file), std::vector<std::string>{}) << round;
    EXPECT_EQ(check.LabelsOf(clean_again_file), std::vector<std::string>{}) << round;
  }
}

}  // namespace
}  // namespace kestrane
