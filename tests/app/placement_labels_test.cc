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

}  // namespace
}  // namespace kestrane
