#include "gff/gff_label.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kestrane {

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

// The first zero found whatever byte values lie around it (bytes with the
// top bit set, ones, later zeros), at every position of either half.
TEST(GffLabel, FirstZeroAtEveryPositionEndsTheText) {
  const unsigned char fillers[] = {0x01, 0x7F, 0x80, 0x81, 0xFF, 'a'};
  for (std::size_t zero = 0; zero <= 16; ++zero) {
    for (unsigned char filler : fillers) {
      for (bool later_zero : {false, true}) {
        char label[16];
        std::memset(label, filler, sizeof(label));
        if (zero < 16) label[zero] = 0;
        if (later_zero && zero + 2 < 16) label[zero + 2] = 0;
        std::string expected(label, zero);
        expected.resize(16, '\0');
        const std::string context = "zero at " + std::to_string(zero) + ", filler " +
                                    std::to_string(filler) + (later_zero ? ", later zero" : "");
        EXPECT_EQ(GffLabelLength(label), zero) << context;
        EXPECT_EQ(GffLabelText(label), expected.substr(0, zero)) << context;
        GffTidyLabel(label);
        EXPECT_EQ(std::string(label, 16), expected) << context;
      }
    }
  }
}

}  // namespace

}  // namespace kestrane
