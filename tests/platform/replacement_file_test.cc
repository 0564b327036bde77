#include "platform/replacement_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/common/temp_dir.h"

namespace kestrane {

namespace {

namespace fs = std::filesystem;

// A failed ASSERT leaves this helper but not the test that called it, which goes on to its own
// checks.
void WriteAll(const platform::ReplacementFile& file, const std::string& text) {
  std::size_t done = 0;
  ASSERT_TRUE(platform::WriteFile(file.file(), text.data(), text.size(), &done));
  ASSERT_EQ(done, text.size());
}

std::string Text(const std::string& path) {
  const std::vector<std::uint8_t> bytes = testfs::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// A temporary name is a non-empty target name, then ".kestrane-", two lower-case hex numbers
// joined by a dash, and ".tmp" at the very end. The target part may have any letter case; the rest
// may not.
TEST(ReplacementFile, TemporaryNamesAreRecognisedExactly) {
  const struct {
    const char* name;
    bool temporary;
  } cases[] = {
      {"area01.git.kestrane-1a2b-0.tmp", true},
      {"My Area.GIT.kestrane-ff-10.tmp", true},
      {"x.kestrane-1-2.tmp", true},
      {".kestrane-1-2.tmp", false},  // no target name
      {"area01.git", false},
      {"area01.git.tmp", false},
      {"area01.git.kestrane-1-.tmp", false},
      {"area01.git.kestrane--2.tmp", false},
      {"area01.git.kestrane-1A-2.tmp", false},  // the tool writes lower-case hex
      {"area01.git.kestrane-1-2.tmp.bak", false},
      {"area01.git.kestrane-1-2.TMP", false},
      {"area01.git.kestrane-1-2-3.tmp", false},
      {"area01.git.other-1-2.tmp", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::ReplacementFile::IsTemporaryName(c.name), c.temporary) << c.name;
  // Names the tool builds must pass its own check, or leftovers would stay for good. 0x4d2 has a
  // letter among its digits, so a name built with upper-case hex would fail here.
  EXPECT_TRUE(platform::ReplacementFile::IsTemporaryName(
      fs::path(platform::TemporaryNameBeside("/m/area01.git", 0x4d2, 7)).filename().string()));
}

TEST(ReplacementFile, TargetIsOldUntilCommitAndNewAfter) {
  // Flush is optional: the outcome has to be the same with it and without it.
  for (const bool flush_first : {false, true}) {
    SCOPED_TRACE(flush_first ? "flushed before the commit" : "committed at once");
    TempDir dir;
    const std::string target = dir.Join("area.git");
    testfs::WriteFile(target, "old contents");
    {
      platform::ReplacementFile file;
      ASSERT_TRUE(file.Create(target)) << file.error();
      WriteAll(file, "new");
      if (flush_first) {
        ASSERT_TRUE(file.Flush()) << file.error();
      }
      EXPECT_EQ(Text(target), "old contents");
      // The target and the temporary file beside it; even a flushed replacement is not in place
      // before Commit.
      EXPECT_EQ(testfs::ListNames(dir.path()).size(), 2u);
      ASSERT_TRUE(file.Commit()) << file.error();
    }
    // Checked after the block, so that the destructor has run too: it must not undo a commit or
    // leave a second file.
    EXPECT_EQ(Text(target), "new");
    EXPECT_EQ(testfs::ListNames(dir.path()), std::vector<std::string>{"area.git"});
  }
}

TEST(ReplacementFile, AbandonedReplacementLeavesTheTargetAndNoFile) {
  TempDir dir;
  const std::string target = dir.Join("area.git");
  testfs::WriteFile(target, "old");
  {
    // Without a Commit, the end of this block throws the half-written file away.
    platform::ReplacementFile file;
    ASSERT_TRUE(file.Create(target));
    WriteAll(file, "half");
  }
  EXPECT_EQ(Text(target), "old");
  EXPECT_EQ(testfs::ListNames(dir.path()), std::vector<std::string>{"area.git"});
}

TEST(ReplacementFile, KeepsThePermissionBitsOfTheTarget) {
  TempDir dir;
  const std::string target = dir.Join("area.git");
  testfs::WriteFile(target, "old");
  // These bits are 0640. A newly created file would not have them by itself under a usual umask
  // such as 022, so they must have been taken from the target.
  const fs::perms kept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(target, kept);
  platform::ReplacementFile file;
  ASSERT_TRUE(file.Create(target));
  WriteAll(file, "new");
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, kept);
}

// Flushing gives the file the target's bits early; a target whose bits
// change before the commit (while the file is written or after the flush)
// still passes its latest bits on.
TEST(ReplacementFile, FlushedFileTakesTheBitsTheTargetHasAtTheCommit) {
  const fs::perms first = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  // From 0640 to 0644: one bit more for others tells the early bits from the later ones.
  const fs::perms later = first | fs::perms::others_read;
  enum class Change { kNone, kBeforeTheFlush, kAfterTheFlush };
  const struct {
    Change change;
    const char* name;
  } cases[] = {
      {Change::kNone, "bits unchanged"},
      {Change::kBeforeTheFlush, "bits changed while the file is written"},
      {Change::kAfterTheFlush, "bits changed after the flush"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir.Join("area.git");
    testfs::WriteFile(target, "old");
    fs::permissions(target, first);
    platform::ReplacementFile file;
    ASSERT_TRUE(file.Create(target));
    WriteAll(file, "new");
    if (c.change == Change::kBeforeTheFlush) fs::permissions(target, later);
    ASSERT_TRUE(file.Flush()) << file.error();
    // The flush has already passed 0640 on by now, so Commit has to look at the target again to
    // end with 0644.
    if (c.change == Change::kAfterTheFlush) fs::permissions(target, later);
    ASSERT_TRUE(file.Commit()) << file.error();
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              c.change == Change::kNone ? first : later);
    EXPECT_EQ(Text(target), "new");
  }
}

// Renaming over a file needs write permission for its directory and not for the file itself on
// POSIX systems, so a protected target would be replaced if Create did not look at its bits.
TEST(ReplacementFile, ReadOnlyTargetIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  const std::string target = dir.Join("area.git");
  testfs::WriteFile(target, "protected");
  // No write bit for anyone: refused whoever runs the test, root as well.
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  platform::ReplacementFile file;
  EXPECT_FALSE(file.Create(target));
  EXPECT_EQ(file.error(), "read-only file");
  EXPECT_EQ(testfs::ListNames(dir.path()), std::vector<std::string>{"area.git"});
  // Windows does not delete read-only files, so the owner may write again before the test leaves
  // its directory.
  fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
}

TEST(ReplacementFile, MissingDirectoryFailsWithTheSystemsReason) {
  TempDir dir;
  platform::ReplacementFile file;
  EXPECT_FALSE(file.Create(dir.Join("gone/area.git")));
  EXPECT_FALSE(file.error().empty());
  // A target that cannot be reached must not be reported as a protected one.
  EXPECT_NE(file.error(), "read-only file");
}

TEST(ReplacementFile, LeftoversWithTheTemporaryNamesAloneAreRemoved) {
  TempDir dir;
  // Near misses that have to stay: one without the tag, one with an empty second number, and a
  // directory whose name matches in full.
  const std::vector<std::string> kept = {"area.git", "area.git.bak.tmp", "notes.kestrane-1-.tmp",
                                         "sub.kestrane-1-2.tmp"};
  for (const std::string& name : {kept[0], kept[1], kept[2]})
    testfs::WriteFile(dir.Join(name), "x");
  testfs::MakeDirectories(dir.Join(kept[3]));  // a directory is never touched
  testfs::WriteFile(dir.Join("area.git.kestrane-3039-0.tmp"), "partial");
  testfs::WriteFile(dir.Join("Big Area.GIT.kestrane-ab-1f.tmp"), "partial");

  std::vector<std::string> removed = platform::RemoveLeftoverReplacements(dir.path());
  // The order of the result is left open here, so it is sorted; in byte order the capital B comes
  // before the small a.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{dir.Join("Big Area.GIT.kestrane-ab-1f.tmp"),
                                               dir.Join("area.git.kestrane-3039-0.tmp")}));
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(testfs::ListNames(dir.path()), expected);
}

// The listing handed in loses exactly the files removed and stays what a
// fresh listing of the directory gives, entries and kinds in their order.
TEST(ReplacementFile, LeftoversRemovedFromAListingLeaveItAsTheDirectoryNowLists) {
  TempDir dir;
  // Of these six files two have temporary names. The last one has its tag in capitals and
  // therefore stays.
  for (const char* name : {"Area 2.GIT", "area 2.git.kestrane-5-0.tmp", "area1.git",
                           "area1.git.kestrane-5-1.tmp", "notes.tmp", "z.KESTRANE-5-2.TMP"})
    testfs::WriteFile(dir.Join(name), "x");
  testfs::MakeDirectories(dir.Join("old.kestrane-5-3.tmp"));

  std::vector<platform::DirectoryEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(dir.path() + "/*.*", &entries));
  const std::vector<std::string> removed =
      platform::RemoveLeftoverReplacements(dir.path(), &entries);
  // Compared without sorting, unlike above: files are removed in the order of the listing, where
  // "area 2" comes before "area1" because a space sorts before a digit.
  EXPECT_EQ(removed, (std::vector<std::string>{dir.Join("area 2.git.kestrane-5-0.tmp"),
                                               dir.Join("area1.git.kestrane-5-1.tmp")}));
  std::vector<platform::DirectoryEntry> fresh;
  ASSERT_TRUE(platform::ListDirectory(dir.path() + "/*.*", &fresh));
  // An ASSERT, because the loop below reads both lists by the same index.
  ASSERT_EQ(entries.size(), fresh.size());
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    EXPECT_EQ(entries[i].name, fresh[i].name);
    EXPECT_EQ(entries[i].is_directory, fresh[i].is_directory) << fresh[i].name;
    EXPECT_EQ(entries[i].is_symlink, fresh[i].is_symlink) << fresh[i].name;
  }
  // Six files and one directory less the two removed. The count makes sure that two equally wrong
  // listings do not pass.
  EXPECT_EQ(fresh.size(), 5u);
}

}  // namespace

}  // namespace kestrane
