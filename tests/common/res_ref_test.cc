#include "common/res_ref.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/common/resource_types.h"

namespace kestrane {

namespace {

TEST(ResType, TableMapsBothWays) {
  // The exhaustive tests below count against the same 55, so a new type means changing the number
  // in each of them.
  ASSERT_EQ(std::size(testtypes::kResourceTypes), 55u);
  for (const auto& [type, extension] : testtypes::kResourceTypes) {
    EXPECT_STREQ(ResTypeToExtension(type), extension);
    EXPECT_EQ(ExtToResType(extension), type) << extension;
  }
}

TEST(ResType, EveryOtherCodeHasNoExtension) {
  int unnamed = 0;
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    if (std::string(ResTypeToExtension(static_cast<ResType>(code))) == "???") ++unnamed;
  }
  EXPECT_EQ(unnamed, 65536 - 55);
}

TEST(ResType, ExtensionLookupIsExactButCaseBlind) {
  EXPECT_EQ(ExtToResType("UTC"), 2027);
  EXPECT_EQ(ExtToResType("Utc"), 2027);
  for (const char* bad : {"utcx", "ut", "", "???", " utc", "utc ", "u", "mod", "hak"}) {
    EXPECT_EQ(ExtToResType(bad), kInvalidResType) << '"' << bad << '"';
  }
}

// Every text of up to three letters and digits names the type whose
// extension it is, and nothing else does.
TEST(ResType, EveryShortTextFindsOnlyItsOwnType) {
  const std::string kCharacters = "abcdefghijklmnopqrstuvwxyz0123456789_";
  std::vector<std::string> texts = {""};
  for (std::size_t from = 0, to = 1; texts.back().size() < 3; from = to, to = texts.size()) {
    for (std::size_t i = from; i < to; ++i)
      for (char c : kCharacters) texts.push_back(texts[i] + c);
  }
  int named = 0;
  for (const std::string& text : texts) {
    ResType expected = kInvalidResType;
    for (const auto& [type, extension] : testtypes::kResourceTypes)
      if (text == extension) expected = type;
    named += expected != kInvalidResType;
    ASSERT_EQ(ExtToResType(text.c_str()), expected) << '"' << text << '"';
  }
  EXPECT_EQ(named, 55);
}

TEST(ResRef, MakeResRefLowerCasesAndCutsAt32) {
  // The input has 26 + 10 + 4 = 40 characters, and the cut keeps the letters and 012345. The
  // result has no terminator, hence the explicit length.
  ResRef name = MakeResRef(std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD"));
  EXPECT_EQ(std::string(name.ref_str, 32), "abcdefghijklmnopqrstuvwxyz012345");
  ResRef short_name = MakeResRef("Gob_\xC4");
  EXPECT_EQ(std::string(short_name.ref_str), "gob_\xC4");  // only A-Z change
  for (int i = 5; i < 32; ++i) EXPECT_EQ(short_name.ref_str[i], 0);
}

TEST(ResRef, ToStringStopsAtZeroOrAfter32) {
  ResRef full;
  std::memset(full.ref_str, 'Q', 32);
  EXPECT_EQ(ResRefToString(full), std::string(32, 'q'));
  ResRef padded{};
  // The 13 bytes are the name, its zero and "junk", which must not show up in the text.
  std::memcpy(padded.ref_str, "MyGoblin\0junk", 13);
  EXPECT_EQ(ResRefToString(padded), "mygoblin");
}

// Names taken one after the other into one string: each replaces the last
// whole, whatever their lengths.
TEST(ResRef, ToStringIntoReusedTextReplacesItWhole) {
  ResRef full;
  std::memset(full.ref_str, 'Q', 32);
  ResRef padded{};
  std::memcpy(padded.ref_str, "MyGoblin\0junk", 13);
  const ResRef empty{};
  std::string text = "left over from before";
  // The order goes from long to short to empty and back to long, so a leftover tail or a missed
  // growth would show.
  const std::pair<const ResRef*, std::string> cases[] = {{&full, std::string(32, 'q')},
                                                         {&padded, "mygoblin"},
                                                         {&empty, ""},
                                                         {&full, std::string(32, 'q')}};
  for (const auto& [name, expected] : cases) {
    ResRefToString(*name, &text);
    EXPECT_EQ(text, expected);
  }
}

TEST(ResRef, ShortNamesWidenAndCompareOver16Bytes) {
  ShortResRef short_name{};
  std::memcpy(short_name.ref_str, "sixteen_chars_xx", 16);
  ResRef wide = MakeResRef(short_name);
  EXPECT_EQ(std::string(wide.ref_str, 16), "sixteen_chars_xx");
  for (int i = 16; i < 32; ++i) EXPECT_EQ(wide.ref_str[i], 0);
  // Agrees with the short name in its first 16 characters and goes on after them: equal by the
  // short comparison, different by the full one.
  ResRef longer = MakeResRef("sixteen_chars_xx_and_more");
  EXPECT_TRUE(EqualsShortResRef(longer, short_name));
  EXPECT_FALSE(longer == wide);
}

struct NameCase {
  const char* name;
  const char* error;  // null: accepted
};

TEST(ValidateResourceName, RejectsPathsAndDevices) {
  const char* path = "Resource name has path characters (illegal).";
  const char* device = "Resource name is a DOS device (illegal).";
  // Device names match only as a whole and in capitals: COM0 is refused, while COM10, con and
  // CON.txt pass. Two dots in a row are refused anywhere in the name.
  const NameCase cases[] = {
      {"a/b", path},     {"a\\b", path},        {"x..y", path},      {"..", path},
      {"/", path},       {"CON", device},       {"NUL", device},     {"PRN", device},
      {"AUX", device},   {"CONIN$", device},    {"CONOUT$", device}, {"CLOCK$", device},
      {"COM1", device},  {"LPT9", device},      {"COM0", device},    {"con", nullptr},
      {"Com1", nullptr}, {"COM10", nullptr},    {"COMX", nullptr},   {"LPT", nullptr},
      {"", nullptr},     {"goblin01", nullptr}, {"a.b", nullptr},    {"CON.txt", nullptr},
      {"x.", nullptr},
  };
  for (const NameCase& c : cases) {
    if (c.error == nullptr) {
      EXPECT_NO_THROW(ValidateResourceName(std::string(c.name))) << c.name;
      continue;
    }
    try {
      ValidateResourceName(std::string(c.name));
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.error) << c.name;
    }
  }
}

}  // namespace

}  // namespace kestrane
