#include "gff/gff_label.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Label bytes as files hold them, and what the system reads as their text.
TEST(GffLabel, TextEndsAtTheFirstZeroOrAfterSixteenBytes) {
  struct Case {
    std::string bytes;  // 16 bytes
    std::string text;
  };
  const Case cases[] = {
      {std::string("Tag") + std::string(13, '\0'), "Tag"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
      {std::string("Tag\0junkjunkjun", 16), "Tag"},
      {std::string(16, '\0'), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GffLabelLength(c.bytes.data()), c.text.size()) << c.text;
    EXPECT_EQ(GffLabelText(c.bytes.data()), c.text);
  }
}

TEST(GffLabel, BytesOfATextAreItsFirstSixteenCharactersZeroPadded) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"Tag", std::string("Tag") + std::string(13, '\0')},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
      {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOP"},
      {"", std::string(16, '\0')},
  };
  for (const Case& c : cases) {
    char label[16];
    std::memset(label, 'x', sizeof(label));
    GffLabelBytes(c.text.data(), c.text.size(), label);
    EXPECT_EQ(std::string(label, 16), c.bytes) << c.text;
  }
  // In place, as a label read from a file is tidied.
  char label[16] = {'T', 'a', 'g', 0, 'j', 'u', 'n', 'k'};
  GffLabelBytes(label, GffLabelLength(label), label);
  EXPECT_EQ(std::string(label, 16), std::string("Tag") + std::string(13, '\0'));
}

}  // namespace
