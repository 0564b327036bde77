#include "gff/gff_field_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "gff/gff_reader.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {

namespace {

using gfftest::Field;

// The root field of a one-field file, as a writer copies it.
class FieldOf {
 public:
  explicit FieldOf(const Field& field)
      : bytes_(gfftest::Encode(gfftest::Struct{0, {field}})),
        reader_(bytes_.data(), bytes_.size(), nullptr) {
    writer_.InitializeFromReader(reader_);
  }
  const GffFieldNode& operator*() { return writer_.GetRootStruct().node()->fields[0]; }

 private:
  std::vector<std::uint8_t> bytes_;
  GffReader reader_;
  GffWriter writer_;
};

// A field of |type| holding exactly |bytes|, as an edit may leave one.
class RawFieldOf {
 public:
  RawFieldOf(std::uint32_t type, const std::vector<std::uint8_t>& bytes) {
    bool created = false;
    field_ = &writer_.GetRootStruct().FindOrAddField(type, "Raw", &created);
    field_->AssignData(writer_.GetRootStruct().node()->arena(), bytes.data(), bytes.size());
  }
  const GffFieldNode& operator*() const { return *field_; }

 private:
  GffWriter writer_;
  GffFieldNode* field_ = nullptr;
};

TEST(GffFieldValueTest, NumbersAreReadAtTheirTypesSizeAndSign) {
  struct Case {
    Field field;
    std::optional<std::uint64_t> unsigned_value;
    std::optional<std::int64_t> signed_value;
    std::optional<double> real_value;
  };
  const Case cases[] = {
      {gfftest::Byte("B", 200), 200, std::nullopt, std::nullopt},
      {gfftest::Word("W", 65535), 65535, std::nullopt, std::nullopt},
      {gfftest::Dword("D", 0xFFFFFFFFu), 0xFFFFFFFFu, std::nullopt, std::nullopt},
      {gfftest::Dword64("Q", 0xFFFFFFFFFFFFFFFFull), 0xFFFFFFFFFFFFFFFFull, std::nullopt,
       std::nullopt},
      {gfftest::RawField(kGffChar, "C", {0xFF, 0, 0, 0}), std::nullopt, -1, std::nullopt},
      {gfftest::RawField(kGffShort, "S", {0x00, 0x80, 0, 0}), std::nullopt, -32768, std::nullopt},
      {gfftest::Int("I", -5), std::nullopt, -5, std::nullopt},
      {gfftest::Float("F", 1.5f), std::nullopt, std::nullopt, 1.5},
      {gfftest::Double("Dbl", -0.25), std::nullopt, std::nullopt, -0.25},
      {gfftest::ExoString("T", "text"), std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.field.label);
    FieldOf field(test.field);
    EXPECT_EQ(GffUnsignedValue(*field), test.unsigned_value);
    EXPECT_EQ(GffSignedValue(*field), test.signed_value);
    EXPECT_EQ(GffRealValue(*field), test.real_value);
  }
  EXPECT_EQ(GffFloatValue(*FieldOf(gfftest::Float("F", -2.0f))), -2.0f);
  EXPECT_EQ(GffFloatValue(*FieldOf(gfftest::Double("F", 2.0))), std::nullopt);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(*GffRealValue(*FieldOf(gfftest::Float("N", nan)))));
}

TEST(GffFieldValueTest, TextsResourceNamesAndVoidDataFollowTheirLength) {
  EXPECT_EQ(GffTextValue(*FieldOf(gfftest::ExoString("T", "f\xEAte d'\xE9t\xE9"))),
            "f\xEAte d'\xE9t\xE9");
  EXPECT_EQ(GffTextValue(*FieldOf(gfftest::ExoString("T", ""))), "");
  EXPECT_EQ(GffTextValue(*FieldOf(gfftest::ResRefField("R", "c_goblin01"))), "c_goblin01");
  EXPECT_EQ(GffTextValue(*FieldOf(gfftest::Dword("D", 3))), std::nullopt);
  EXPECT_EQ(GffVoidValue(*FieldOf(gfftest::Void("V", {0, 1, 0xFE}))),
            (std::vector<std::uint8_t>{0, 1, 0xFE}));
  EXPECT_EQ(GffVoidValue(*FieldOf(gfftest::ExoString("T", "abc"))), std::nullopt);
}

TEST(GffFieldValueTest, ValuesCutShortAreAbsent) {
  // A length beyond the value's bytes, and numbers with too few bytes.
  struct Case {
    std::uint32_t type;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {kGffCExoString, {9, 0, 0, 0, 'a', 'b'}},
      {kGffCResRef, {3, 'a'}},
      {kGffVoid, {5, 0, 0, 0, 1}},
      {kGffCExoLocString, {8, 0, 0, 0, 1, 0}},
      {kGffDword64, {1, 2, 3}},
      {kGffDouble, {1, 2, 3}},
      {kGffFloat, {1, 2}},
      {kGffCExoString, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message()
                 << "type " << test.type << ", " << test.bytes.size() << " bytes");
    RawFieldOf field(test.type, test.bytes);
    EXPECT_EQ(GffTextValue(*field), std::nullopt);
    EXPECT_EQ(GffVoidValue(*field), std::nullopt);
    EXPECT_FALSE(GffLocalizedStringValue(*field).has_value());
    EXPECT_EQ(GffUnsignedValue(*field), std::nullopt);
    EXPECT_EQ(GffRealValue(*field), std::nullopt);
    EXPECT_EQ(GffFloatValue(*field), std::nullopt);
  }
}

TEST(GffFieldValueTest, LocalizedStringsKeepTheirStrRefAndSubstringsInOrder) {
  const std::optional<GffLocalizedString> name = GffLocalizedStringValue(
      *FieldOf(gfftest::LocString("LocName", 1234, {{1, "Gobelin"}, {0, "Goblin"}})));
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(name->str_ref, 1234u);
  ASSERT_EQ(name->substrings.size(), 2u);
  EXPECT_EQ(name->substrings[0].id, 1u);
  EXPECT_EQ(name->substrings[0].text, "Gobelin");
  EXPECT_EQ(name->substrings[1].id, 0u);
  EXPECT_EQ(name->substrings[1].text, "Goblin");

  const std::optional<GffLocalizedString> empty =
      GffLocalizedStringValue(*FieldOf(gfftest::LocString("LocName", 0xFFFFFFFF, {})));
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->str_ref, GffLocalizedString::kNoStrRef);
  EXPECT_TRUE(empty->substrings.empty());

  // A substring that runs past the value ends the list; the ones before it stay.
  std::vector<std::uint8_t> raw = {0, 0, 0, 0, 7,  0, 0, 0, 2,   0,   0, 0,  // size, STRREF, count
                                   0, 0, 0, 0, 2,  0, 0, 0, 'h', 'i',        // "hi"
                                   2, 0, 0, 0, 50, 0, 0, 0, 'x'};            // cut short
  const std::optional<GffLocalizedString> cut =
      GffLocalizedStringValue(*RawFieldOf(kGffCExoLocString, raw));
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->str_ref, 7u);
  ASSERT_EQ(cut->substrings.size(), 1u);
  EXPECT_EQ(cut->substrings[0].text, "hi");
}

}  // namespace

}  // namespace kestrane
