#include "platform/directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/common/temp_dir.h"

namespace kestrane {

namespace {

std::vector<std::string> Names(const std::string& pattern) {
  std::vector<platform::DirectoryEntry> entries;
  EXPECT_TRUE(platform::ListDirectory(pattern, &entries)) << pattern;
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

TEST(ListDirectory, OrdersByUpperCasedNameThenBytes) {
  TempDir temp;
  for (const char* name : {"b.txt", "A.txt", "a.txt", "_x", "Z", "aa", "a_b", "a.Txt"}) {
    testfs::WriteFile(temp.Join(name), "");
  }
  // '_' (0x5F) sorts after 'Z' once letters are upper-cased, as on Windows.
  EXPECT_EQ(Names(temp.Join("*.*")),
            (std::vector<std::string>{"A.txt", "a.Txt", "a.txt", "aa", "a_b", "b.txt", "Z", "_x"}));
}

// The same order on a file system that folds letter case (Windows, where
// "a.txt" and "A.txt" are one name) as on one that does not.
TEST(ListDirectory, OrdersByUpperCasedNameOnEveryFileSystem) {
  TempDir temp;
  for (const char* name : {"b.txt", "A.txt", "_x", "Z", "aa", "a_b", "a.zip", "B"}) {
    testfs::WriteFile(temp.Join(name), "");
  }
  EXPECT_EQ(Names(temp.Join("*.*")),
            (std::vector<std::string>{"A.txt", "a.zip", "aa", "a_b", "B", "b.txt", "Z", "_x"}));
}

// The sort of a listing puts any names, however alike, in the order of
// ListsBefore: names that differ only in letter case, prefixes of each
// other, the characters between the upper and the lower letters, bytes of
// UTF-8 names, long names alike in their first 12, 16 or 19 characters.
TEST(ListDirectory, SortPutsAnyNamesInTheOrderOfListsBefore) {
  const char kAlphabet[] = {'a', 'A', 'b', 'B', 'z', 'Z',    '_',    '[',   '`',
                            '.', ' ', '0', '9', '~', '\xC3', '\xA9', '\x7F'};
  const std::string kPrefixes[] = {"", "c_tmpl_00000", "C_TMPL_000000000", "c_tmpl_0000000000000",
                                   "C_tmpl_0000000000000"};
  std::vector<platform::DirectoryEntry> entries;
  std::uint32_t state = 12345;
  const auto next = [&state](std::uint32_t range) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % range;
  };
  for (int i = 0; i < 6000; ++i) {
    std::string name = kPrefixes[next(5)];
    for (std::uint32_t length = next(7) + (name.empty() ? 1 : 0); length > 0; --length)
      name += kAlphabet[next(sizeof(kAlphabet))];
    entries.push_back({name, false, false});
  }
  std::vector<platform::DirectoryEntry> expected = entries;
  std::stable_sort(expected.begin(), expected.end(), platform::ListsBefore);
  platform::SortInListingOrder(&entries);
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    ASSERT_EQ(entries[i].name, expected[i].name) << i;
}

TEST(ListDirectory, MatchesWindowsPatterns) {
  TempDir temp;
  for (const char* name : {"Data.ZIP", "x.zip", "x.zipx", "readme", "Morvath_12", "morvath_13",
                           "Morvath_14.lock", "Morvath_", "other"}) {
    testfs::WriteFile(temp.Join(name), "");
  }
  testfs::MakeDirectories(temp.Join("Campaign One"));
  EXPECT_EQ(Names(temp.Join("*.zip")), (std::vector<std::string>{"Data.ZIP", "x.zip"}));
  EXPECT_EQ(Names(temp.Join("*.")),
            (std::vector<std::string>{"Campaign One", "Morvath_", "Morvath_12", "morvath_13",
                                      "other", "readme"}));
  EXPECT_EQ(Names(temp.Join("Morvath_*.")),
            (std::vector<std::string>{"Morvath_", "Morvath_12", "morvath_13"}));
  EXPECT_EQ(Names(temp.Join("*.*")).size(), 10u);
}

TEST(ListDirectory, ReportsEntriesAsThemselvesNotTheirLinkTargets) {
  TempDir temp;
  testfs::MakeDirectories(temp.Join("real"));
  testfs::WriteFile(temp.Join("file"), "");
  std::filesystem::create_directory_symlink(temp.Join("real"), temp.Join("link"));
  std::vector<platform::DirectoryEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(temp.Join("*.*"), &entries));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "file");
  EXPECT_FALSE(entries[0].is_directory);
  EXPECT_EQ(entries[1].name, "link");
  EXPECT_FALSE(entries[1].is_directory);
  EXPECT_TRUE(entries[1].is_symlink);
  EXPECT_TRUE(platform::IsDirectory(temp.Join("link")));  // a path test follows the link
  EXPECT_EQ(entries[2].name, "real");
  EXPECT_TRUE(entries[2].is_directory);
}

TEST(ListDirectory, MissingDirectoryFails) {
  std::vector<platform::DirectoryEntry> entries;
  EXPECT_FALSE(platform::ListDirectory("/nonexistent/kestrane/*.*", &entries));
}

// The names the tool adds to a path are found in whatever letter case the
// directory has them, on every system.
TEST(JoinPath, FindsNamesInAnyLetterCase) {
  TempDir temp;
  testfs::WriteFile(temp.Join("Modules/MyMod/module.IFO"), "ifo");
  for (const char* relative : {"Modules/MyMod", "modules/mymod", "MODULES/myMOD"}) {
    SCOPED_TRACE(relative);
    const std::string directory = platform::JoinPath(temp.path(), relative);
    EXPECT_TRUE(platform::IsDirectory(directory)) << directory;
    const std::string file = platform::JoinPath(directory, "module.ifo");
    const platform::OsFile opened = platform::OpenForRead(file);
    EXPECT_NE(opened, platform::kInvalidFile) << file;
    if (opened != platform::kInvalidFile) platform::CloseFile(opened);
  }
  EXPECT_FALSE(platform::PathExists(platform::JoinPath(temp.path(), "Modules/OtherMod")));
}

TEST(JoinPath, ResolvesLetterCaseOnlyWhenTheExactNameIsMissing) {
  TempDir temp;
  testfs::MakeDirectories(temp.Join("modules/MyMod"));
  testfs::MakeDirectories(temp.Join("Hak"));
  testfs::MakeDirectories(temp.Join("hak"));
  EXPECT_EQ(platform::JoinPath(temp.path(), "Modules"), temp.Join("modules"));
  EXPECT_EQ(platform::JoinPath(temp.path(), "Modules/mymod"), temp.Join("modules/MyMod"));
  EXPECT_EQ(platform::JoinPath(temp.path(), "hak"), temp.Join("hak"));
  EXPECT_EQ(platform::JoinPath(temp.path(), "HAK"), temp.Join("Hak"));  // first in listing order
  EXPECT_EQ(platform::JoinPath(temp.path(), "override"), temp.Join("override"));
  EXPECT_EQ(platform::JoinPath(temp.Join("absent"), "x"), temp.Join("absent/x"));
}

TEST(Directories, CreateRemoveAndOwnership) {
  TempDir temp;
  std::string dir = temp.Join("private");
  ASSERT_TRUE(platform::CreateDirectory(dir, true));
  EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_TRUE(platform::IsOwnDirectory(dir));
  std::filesystem::create_directory_symlink(dir, temp.Join("link"));
  EXPECT_FALSE(platform::IsOwnDirectory(temp.Join("link")));
  EXPECT_FALSE(platform::RemoveDirectory(temp.Join("link")));
  testfs::WriteFile(dir + "/f", "x");
  EXPECT_FALSE(platform::RemoveDirectory(dir));  // not empty
  EXPECT_FALSE(platform::DeleteFile(dir));       // a directory is no file
  EXPECT_TRUE(platform::DeleteFile(dir + "/f"));
  EXPECT_TRUE(platform::RemoveDirectory(dir));
  EXPECT_TRUE(platform::DeleteFile(temp.Join("link")));  // removes the link itself
}

}  // namespace

}  // namespace kestrane
