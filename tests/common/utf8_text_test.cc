#include "common/utf8_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace kestrane {
namespace {

struct Case {
  const char* name;
  std::string bytes;
  bool utf8;
  std::string shown;
};

TEST(Utf8TextTest, KeepsUtf8AndReadsEverythingElseAsWindows1252) {
  const Case cases[] = {
      {"ascii", "guard01", true, "guard01"},
      {"empty", "", true, ""},
      {"utf8 accents", "fen\xC3\xAAtre jour", true, "fen\xC3\xAAtre jour"},
      {"four-byte", "\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"largest code point", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
      {"windows-1252 name", "fen\xEAtre jour", false, "fen\xC3\xAAtre jour"},
      {"lumiere", "lumi\xE8re - bougie -jaune", false, "lumi\xC3\xA8re - bougie -jaune"},
      {"stray continuation", "a\x80", false, "a\xE2\x82\xAC"},
      {"apostrophe", "l\x92\xE9p\xE9" "e", false, "l\xE2\x80\x99\xC3\xA9p\xC3\xA9" "e"},
      {"oe ligature, quotes", "\x9Cuvre \x93x\x94", false,
       "\xC5\x93uvre \xE2\x80\x9Cx\xE2\x80\x9D"},
      {"byte 1252 leaves free", "\x81\x8D\x8F\x90\x9D", false,
       "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"truncated", "\xC3", false, "\xC3\x83"},
      {"overlong slash", "\xC0\xAF", false, "\xC3\x80\xC2\xAF"},
      {"overlong three-byte", "\xE0\x80\xAF", false, "\xC3\xA0\xE2\x82\xAC\xC2\xAF"},
      {"surrogate", "\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false,
       "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
      {"0xFF", "\xFF", false, "\xC3\xBF"},
      {"nul inside", std::string("a\0b", 3), true, std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsUtf8(c.bytes), c.utf8);
    const std::string shown = Utf8Text(c.bytes);
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(IsUtf8(shown));
    // What the JSON writer accepts without complaint.
    EXPECT_NO_THROW((void)nlohmann::json(shown).dump());
  }
}

TEST(Utf8TextTest, EveryByteAloneAndEveryPairComesOutAsUtf8) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string bytes = {static_cast<char>(a), static_cast<char>(b)};
      const std::string shown = Utf8Text(bytes);
      ASSERT_TRUE(IsUtf8(shown)) << a << " " << b;
      ASSERT_NO_THROW((void)nlohmann::json(shown).dump()) << a << " " << b;
    }
  }
}

}  // namespace
}  // namespace kestrane
