#include "common/contained_path.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrane {

namespace {

TEST(ContainedRelativePath, KeepsNamesInsideTheirBase) {
  const struct {
    const char* stored;
    const char* relative;
  } cases[] = {
      {"data\\2da.bif", "data/2da.bif"},
      {"Data/Models.BIF", "Data/Models.BIF"},
      {"data\\\\.\\x.bif", "data/x.bif"},
      {"./x.bif", "x.bif"},
      {"data\\x.bif\\", "data/x.bif"},
      {"a..b\\c.bif", "a..b/c.bif"},
      {".hidden\\x.bif", ".hidden/x.bif"},
      {"", ""},
      {".", ""},
      {".\\\\", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Must be overwritten even where the result is empty, as for ".".
    std::string relative = "stale";
    EXPECT_TRUE(ContainedRelativePath(c.stored, &relative));
    EXPECT_EQ(relative, c.relative);
  }
}

TEST(ContainedRelativePath, RefusesWhatLeavesTheBase) {
  // Two or more dots are refused as a whole part, even before a space, though "a..b" is kept
  // above.
  for (const char* stored :
       {"..\\..\\..\\etc\\passwd", "data\\..\\..\\x.bif", "..", "data/..", "...\\x.bif",
        ".. \\x.bif", "/etc/passwd", "\\etc\\passwd", "\\\\server\\share\\x.bif", "C:\\x.bif",
        "c:x.bif", "data\\x.bif:stream", "\\", "/."}) {
    SCOPED_TRACE(stored);
    std::string relative;
    EXPECT_FALSE(ContainedRelativePath(stored, &relative));
  }
}

}  // namespace

}  // namespace kestrane
