#include "platform/path_split.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrane {

namespace {

struct SplitCase {
  const char* path;
  const char* drive;
  const char* directory;
  const char* name;
  const char* extension;
};

TEST(SplitPath, SplitsLikeTheWindowsRuntime) {
  // The last dot after the last separator starts the extension: "a.b.tlk" gives "a.b" and ".tlk",
  // while the dot in "dir.x/file" stays in the directory.
  const SplitCase cases[] = {
      {"Z:\\textures\\bar.utc", "Z:", "\\textures\\", "bar", ".utc"},
      {"z:\\foo/bar.UTC", "z:", "\\foo/", "bar", ".UTC"},
      {"dir//Door01.UTD", "", "dir//", "Door01", ".UTD"},
      {"readme", "", "", "readme", ""},
      {"a.b.tlk", "", "", "a.b", ".tlk"},
      {"dir.x/file", "", "dir.x/", "file", ""},
      {".hidden", "", "", "", ".hidden"},
      {"name.", "", "", "name", "."},
      {"z:\\textures\\", "z:", "\\textures\\", "", ""},
      {"", "", "", "", ""},
  };
  for (const SplitCase& c : cases) {
    // Three bytes hold a drive such as "Z:" and its terminator.
    char drive[3], directory[260], name[260], extension[32];
    ASSERT_TRUE(platform::SplitPath(c.path, drive, sizeof(drive), directory, sizeof(directory),
                                    name, sizeof(name), extension, sizeof(extension)))
        << c.path;
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(directory, c.directory) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(extension, c.extension) << c.path;
  }
}

TEST(SplitPath, APartThatDoesNotFitFailsTheWholeSplit) {
  char name[260], extension[32];
  std::string ext31 = "file." + std::string(30, 'e');  // 31 with the dot: fits
  // A null buffer of size 0 leaves that part out without failing the split.
  EXPECT_TRUE(platform::SplitPath(ext31.c_str(), nullptr, 0, nullptr, 0, name, sizeof(name),
                                  extension, sizeof(extension)));
  EXPECT_EQ(std::string(extension).size(), 31u);
  std::string ext32 = "file." + std::string(31, 'e');  // 32 with the dot: does not
  EXPECT_FALSE(platform::SplitPath(ext32.c_str(), nullptr, 0, nullptr, 0, name, sizeof(name),
                                   extension, sizeof(extension)));
  // "file" alone would have fitted, yet both buffers come back empty, so no half result can be
  // used.
  EXPECT_STREQ(name, "");
  EXPECT_STREQ(extension, "");
  // 260 characters and the terminator need 261 bytes, one more than the buffer has.
  std::string long_name = std::string(260, 'n') + ".utc";
  EXPECT_FALSE(platform::SplitPath(long_name.c_str(), nullptr, 0, nullptr, 0, name, sizeof(name),
                                   extension, sizeof(extension)));
}

}  // namespace

}  // namespace kestrane
