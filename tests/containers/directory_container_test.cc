#include "containers/directory_container.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/common/temp_dir.h"

namespace kestrane {

namespace {

namespace fs = std::filesystem;

constexpr ResType kTxt = 10;
constexpr ResType kUtc = 2027;
constexpr ResType kUtd = 2042;

// One entry copied out as plain text, so that whole lists can be compared and outlive their
// container.
struct Listed {
  std::string name;
  ResType type;
  std::string path;
};

// Every entry as the container enumerates it, checked against
// GetDirectoryEntry on the way.
std::vector<Listed> ListAll(DirectoryContainer& container) {
  std::vector<Listed> listed;
  for (FileIndex i = 0; i < container.GetEncapsulatedFileCount(); ++i) {
    ResRef name;
    ResType type = 0;
    // The helpers that return a value use EXPECT, because a gtest ASSERT works only in functions
    // returning void.
    EXPECT_TRUE(container.GetEncapsulatedFileEntry(i, &name, &type));
    const DirectoryEntry& entry = container.GetDirectoryEntry(i);
    EXPECT_EQ(entry.name, name);
    EXPECT_EQ(entry.type, type);
    listed.push_back({ResRefToString(name), type, entry.path});
  }
  return listed;
}

// Reads a whole encapsulated file the way the resource manager extracts one.
std::string Extract(DirectoryContainer& container, FileHandle handle) {
  // For a bad handle this call throws instead of giving a size, so handles are checked before they
  // get here.
  const std::uint32_t size = container.GetEncapsulatedFileSize(handle);
  std::string bytes;
  char chunk[4096];
  while (bytes.size() < size) {
    std::uint32_t got = 0;
    // The offset is passed as a caller would count it, but this container ignores it and reads on
    // from where the handle stands.
    EXPECT_TRUE(container.ReadEncapsulatedFile(handle, static_cast<std::uint32_t>(bytes.size()),
                                               sizeof(chunk), &got, chunk));
    // A read may succeed with no bytes at the end of the file. Without this exit a file shorter
    // than its reported size would loop forever.
    if (got == 0) break;
    bytes.append(chunk, got);
  }
  return bytes;
}

// Opens, reads and closes one entry. If it cannot be opened, the failure is recorded and an empty
// text returned, so that the caller's comparison still runs.
std::string ReadByIndex(DirectoryContainer& container, FileIndex index) {
  const FileHandle handle = container.OpenEncapsulatedFileByIndex(index);
  EXPECT_NE(handle, 0u);
  if (handle == 0) return {};
  std::string bytes = Extract(container, handle);
  EXPECT_TRUE(container.CloseEncapsulatedFile(handle));
  return bytes;
}

TEST(DirectoryContainerScan, ListsKnownTypesDepthFirstInNameOrder) {
  TempDir dir;
  testfs::WriteFile(dir.Join("Door01.UTD"), "top");
  testfs::WriteFile(dir.Join("notes.txt"), "notes");
  testfs::WriteFile(dir.Join("readme"), "no extension");
  testfs::WriteFile(dir.Join("sub/door01.utd"), "nested");

  DirectoryContainer container(dir.path());
  // The root keeps a doubled slash at its end, and each subdirectory adds another, so the expected
  // paths below contain "//" at every step.
  EXPECT_EQ(container.GetRootPath(), dir.path() + "//");
  const std::vector<Listed> listed = ListAll(container);
  // Four files were written, but "readme" has no extension and therefore no type.
  ASSERT_EQ(listed.size(), 3u);
  // Listing order folds letter case, so Door01.UTD < notes.txt < readme < sub.
  EXPECT_EQ(listed[0].name, "door01");
  EXPECT_EQ(listed[0].type, kUtd);
  EXPECT_EQ(listed[0].path, dir.path() + "//Door01.UTD");
  EXPECT_EQ(listed[1].name, "notes");
  EXPECT_EQ(listed[1].type, kTxt);
  EXPECT_EQ(listed[1].path, dir.path() + "//notes.txt");
  EXPECT_EQ(listed[2].name, "door01");
  EXPECT_EQ(listed[2].type, kUtd);
  EXPECT_EQ(listed[2].path, dir.path() + "//sub//door01.utd");

  // Entries 0 and 2 share both name and type, so only the index tells them apart.
  EXPECT_EQ(ReadByIndex(container, 0), "top");
  EXPECT_EQ(ReadByIndex(container, 2), "nested");
}

// A listing handed in stands for the directory itself: the container holds
// what a scan of its own would hold, subdirectories included, and what the
// listing leaves out is not there even though it is on disk.
TEST(DirectoryContainerScan, GivenListingStandsForTheTopDirectory) {
  TempDir dir;
  for (const char* name : {"Goblin.UTC", "goblin2.utc", "area 1.GIT", "area 2.git", "x.utd",
                           "sub/inner.utc", "sub/deeper/deep.utd"})
    testfs::WriteFile(dir.Join(name), name);
  std::vector<platform::DirectoryEntry> listing;
  // The listing is taken with the same doubled slash that the container puts after its root.
  ASSERT_TRUE(platform::ListDirectory(dir.path() + "//*.*", &listing));

  DirectoryContainer scanned(dir.path());
  DirectoryContainer given(dir.path(), listing);
  const std::vector<Listed> expected = ListAll(scanned);
  const std::vector<Listed> actual = ListAll(given);
  ASSERT_EQ(actual.size(), expected.size());
  // Five files at the top and two below "sub".
  ASSERT_EQ(actual.size(), 7u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].name, expected[i].name);
    EXPECT_EQ(actual[i].type, expected[i].type);
    EXPECT_EQ(actual[i].path, expected[i].path);
    EXPECT_EQ(ReadByIndex(given, i), ReadByIndex(scanned, i));
  }

  // Gives the listing without one entry, compared by its exact name. The file or directory itself
  // stays on disk.
  const auto without = [&listing](const std::string& name) {
    std::vector<platform::DirectoryEntry> kept;
    for (const platform::DirectoryEntry& entry : listing)
      if (entry.name != name) kept.push_back(entry);
    return kept;
  };
  DirectoryContainer no_x(dir.path(), without("x.utd"));
  EXPECT_EQ(ListAll(no_x).size(), 6u) << "a file the listing left out was enumerated";
  // Leaving out "sub" also removes the two files below it, as its contents are reached only
  // through its entry: 7 - 2 = 5.
  DirectoryContainer no_sub(dir.path(), without("sub"));
  EXPECT_EQ(ListAll(no_sub).size(), 5u);
}

TEST(DirectoryContainerScan, SkipsNamesThatDoNotMapToAType) {
  TempDir dir;
  const std::string ext30(30, 'x');
  const std::string ext31(31, 'x');
  // The second name, with 31 characters from the dot on, is one shorter than the first but still
  // names no type. The others have an unknown, too short, too long, empty or missing extension.
  const std::vector<std::string> skipped = {
      "long." + ext31,  // 32 characters with the dot: does not fit the splitter
      "long2." + ext30, "unknown.abc", "short.ut", "four.utcx", "trailingdot.", "noext",
  };
  // WriteFile gives each of them content, so a name is skipped for its extension and not for an
  // empty file.
  for (const std::string& name : skipped) testfs::WriteFile(dir.Join(name), "x");
  testfs::WriteFile(dir.Join("kept.utc"), "x");

  DirectoryContainer container(dir.path());
  const std::vector<Listed> listed = ListAll(container);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "kept");
  EXPECT_EQ(listed[0].type, kUtc);
}

TEST(DirectoryContainerScan, LongBaseNameIsCutTo32AndOpensOnlyByIndex) {
  TempDir dir;
  const std::string base = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";  // 40 characters
  testfs::WriteFile(dir.Join(base + ".utc"), "long name");

  DirectoryContainer container(dir.path());
  ASSERT_EQ(container.GetEncapsulatedFileCount(), 1u);
  const DirectoryEntry& entry = container.GetDirectoryEntry(0);
  // The 40 characters are folded to lower case and cut after 32: the alphabet and then "abcdef".
  EXPECT_EQ(std::string(entry.name.ref_str, 32), "abcdefghijklmnopqrstuvwxyzabcdef");
  // The entry keeps its full path, so opening by index still works. No file on disk bears the cut
  // name, so the lookup by name below finds nothing.
  EXPECT_EQ(ReadByIndex(container, 0), "long name");
  EXPECT_EQ(container.OpenEncapsulatedFile(entry.name, kUtc), 0u);
}

// A root that does not exist is not an error at construction; the container is just empty.
TEST(DirectoryContainerScan, MissingRootIsEmpty) {
  TempDir dir;
  DirectoryContainer container(dir.Join("absent"));
  EXPECT_EQ(container.GetEncapsulatedFileCount(), 0u);
  EXPECT_EQ(container.OpenEncapsulatedFileByIndex(0), 0u);
  EXPECT_EQ(container.OpenEncapsulatedFile(MakeResRef("x"), kUtc), 0u);
  // Filled beforehand to show that a failed query leaves both outputs as they were.
  ResRef name = MakeResRef("untouched");
  ResType type = 7;
  EXPECT_FALSE(container.GetEncapsulatedFileEntry(0, &name, &type));
  EXPECT_EQ(ResRefToString(name), "untouched");
  EXPECT_EQ(type, 7);
  // This accessor returns a reference and has no value to report failure with, so a bad index
  // throws.
  try {
    container.GetDirectoryEntry(0);
    FAIL() << "expected Illegal FileIndex";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Illegal FileIndex");
  }
}

TEST(DirectoryContainerScan, DeepTreeStopsAt256Levels) {
  TempDir dir;
  std::string path = dir.path();
  // Puts one file on each of 300 levels, l0 in the root and l299 at the bottom, so that the limit
  // and not the tree ends the scan.
  for (int depth = 0; depth < 300; ++depth) {
    testfs::WriteFile(path + "/l" + std::to_string(depth) + ".utc", "x");
    path += "/d";
  }
  fs::create_directories(path);

  DirectoryContainer container(dir.path());
  const std::vector<Listed> listed = ListAll(container);
  // The files l0 to l255 are found; l256 and everything below it are left out without an error.
  ASSERT_EQ(listed.size(), 256u);
  // Each level's "d" subdirectory sorts before its file, and a
  // subdirectory's entries are placed where it was listed: deepest first.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(listed[i].name, "l" + std::to_string(255 - i));
}

TEST(DirectoryContainerScan, LinkedDirectoriesAreFollowedButLoopsAreNotEntered) {
  TempDir dir;
  TempDir shared;
  testfs::WriteFile(shared.Join("shared.utc"), "shared");
  testfs::WriteFile(dir.Join("a/inner.utc"), "inner");
  testfs::WriteFile(dir.Join("top.utc"), "top");
  // This link leads to the root and the next one to the directory it lies in. Both targets are
  // already on the scan path, so following either would never end.
  fs::create_directory_symlink(dir.path(), dir.Join("a/back_to_root"));
  fs::create_directory_symlink(dir.Join("a"), dir.Join("a/back_to_a"));
  fs::create_directory_symlink(shared.path(), dir.Join("link1"));
  fs::create_directory_symlink(shared.path(), dir.Join("link2"));
  // A link to a file is listed under its own name, next to the file it points to.
  fs::create_symlink(dir.Join("top.utc"), dir.Join("linked_file.utc"));

  DirectoryContainer container(dir.path());
  std::vector<std::string> paths;
  // Cuts off the temporary directory's path, which differs from run to run; what is left starts
  // with the doubled slash.
  for (const Listed& item : ListAll(container))
    paths.push_back(item.path.substr(dir.path().size()));
  // The same shared folder linked twice side by side is listed twice: only a
  // directory already on the scan path is refused.
  const std::vector<std::string> expected = {
      "//a//inner.utc",    "//link1//shared.utc", "//link2//shared.utc",
      "//linked_file.utc", "//top.utc",
  };
  EXPECT_EQ(paths, expected);
  // Reading through the links proves that the listed paths really open: entry 1 lies behind link1,
  // and entry 3 is the linked file.
  EXPECT_EQ(ReadByIndex(container, 1), "shared");
  EXPECT_EQ(ReadByIndex(container, 3), "top");
}

TEST(DirectoryContainerScan, LinksThatEachLeadToTwoMoreAreFollowedOnce) {
  // Level i holds one file and two links to level i + 1: scanning every
  // path would enter the last level 2^24 times. Each link is followed once,
  // whichever way its directory was reached.
  constexpr int kLevels = 24;
  TempDir dir;
  for (int i = 0; i < kLevels; ++i) {
    testfs::WriteFile(dir.Join("level" + std::to_string(i) + "/f" + std::to_string(i) + ".utc"),
                      "f");
  }
  std::error_code no_links;
  // The last level gets no links, having none below it. The loop ends at the first error, and the
  // test is then skipped.
  for (int i = 0; i + 1 < kLevels && !no_links; ++i) {
    const std::string here = dir.Join("level" + std::to_string(i));
    const std::string next = dir.Join("level" + std::to_string(i + 1));
    fs::create_directory_symlink(next, here + "/a", no_links);
    if (!no_links) fs::create_directory_symlink(next, here + "/b", no_links);
  }
  if (no_links) GTEST_SKIP() << "directory links cannot be made here: " << no_links.message();
  DirectoryContainer container(dir.Join("level0"));
  std::vector<std::string> paths;
  // Level 0 gives one path and each of the 23 levels below it two, so 1 + 2 * 23 = 47 are
  // expected.
  for (const Listed& item : ListAll(container))
    paths.push_back(item.path.substr(dir.Join("level0").size()));
  // Level 1 is reached through both links of level 0; deeper levels through
  // the links of the first scan of the level above.
  ASSERT_EQ(paths.size(), 1u + 2u * (kLevels - 1));
  // "a" sorts before "b" and before the files, and a directory's contents stand in its place, so
  // the deepest file along the "a" links comes first and the root's own file last.
  EXPECT_EQ(paths.front(),
            "//a//a//a//a//a//a//a//a//a//a//a//a//a//a//a//a//a//a//a//a//a//a//a//f23.utc");
  EXPECT_EQ(paths.back(), "//f0.utc");
  // The directory of level 1 is entered through both links of the root, as these are two different
  // links to it.
  EXPECT_NE(std::find(paths.begin(), paths.end(), "//b//f1.utc"), paths.end());
  EXPECT_NE(std::find(paths.begin(), paths.end(), "//a//f1.utc"), paths.end());
}

// MakeResRef lowers the letters of the name asked for, so "Goblin01.UTC" can be found only by a
// lookup that ignores case.
TEST(DirectoryContainerOpen, ByNameFindsTopLevelFilesInAnyLetterCase) {
  TempDir dir;
  testfs::WriteFile(dir.Join("Goblin01.UTC"), "goblin");
  testfs::WriteFile(dir.Join("door01.utd"), "door");
  testfs::WriteFile(dir.Join("sub/nested.utc"), "nested");
  DirectoryContainer container(dir.path());

  struct Case {
    const char* name;
    ResType type;
    const char* content;  // null: not found
  } cases[] = {
      {"goblin01", kUtc, "goblin"}, {"door01", kUtd, "door"},
      {"door01", kUtc, nullptr},   // wrong type
      {"nested", kUtc, nullptr},   // subdirectories are reached by index only
      {"goblin0", kUtc, nullptr},  // no prefix match
      {"missing", kUtc, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name and the type together decide: door01 exists as utd and must not be opened when utc
    // is asked for.
    const FileHandle handle = container.OpenEncapsulatedFile(MakeResRef(c.name), c.type);
    if (c.content == nullptr) {
      EXPECT_EQ(handle, 0u);
      continue;
    }
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(Extract(container, handle), c.content);
    EXPECT_TRUE(container.CloseEncapsulatedFile(handle));
  }
}

// Both spellings match the name once case is ignored, so the test settles which one is opened: the
// one written exactly as requested.
TEST(DirectoryContainerOpen, ExactNameWinsOverCaseVariant) {
  TempDir dir;
  testfs::WriteFile(dir.Join("DOOR01.UTD"), "upper");
  testfs::WriteFile(dir.Join("door01.utd"), "lower");
  DirectoryContainer container(dir.path());
  const FileHandle handle = container.OpenEncapsulatedFile(MakeResRef("door01"), kUtd);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(Extract(container, handle), "lower");
  EXPECT_TRUE(container.CloseEncapsulatedFile(handle));
}

TEST(DirectoryContainerOpen, ThirtyTwoCharacterNameWithoutTerminator) {
  TempDir dir;
  const std::string base(32, 'q');
  testfs::WriteFile(dir.Join(base + ".utc"), "full width");
  DirectoryContainer container(dir.path());
  ResRef name;
  // Fills all 32 bytes and leaves no terminator, so the lookup must stop at the end of the field
  // when it builds the file name.
  std::memset(name.ref_str, 'q', sizeof(name.ref_str));
  const FileHandle handle = container.OpenEncapsulatedFile(name, kUtc);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(Extract(container, handle), "full width");
  EXPECT_TRUE(container.CloseEncapsulatedFile(handle));
}

TEST(DirectoryContainerRead, OffsetIsIgnoredAndReadsContinue) {
  TempDir dir;
  testfs::WriteFile(dir.Join("ten.utc"), "0123456789");
  DirectoryContainer container(dir.path());
  const FileHandle handle = container.OpenEncapsulatedFileByIndex(0);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(container.GetEncapsulatedFileSize(handle), 10u);

  char buffer[4096];
  // Set to a value the read cannot give here, so the checks show that it was written, also when no
  // bytes are left.
  std::uint32_t got = 99;
  ASSERT_TRUE(container.ReadEncapsulatedFile(handle, 0, sizeof(buffer), &got, buffer));
  EXPECT_EQ(got, 10u);
  EXPECT_EQ(std::string(buffer, got), "0123456789");
  got = 99;
  // The file was read to its end above, so this succeeds with 0 bytes. A caller has to take the
  // end from the count, not from the result.
  ASSERT_TRUE(container.ReadEncapsulatedFile(handle, 4096, sizeof(buffer), &got, buffer));
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(container.CloseEncapsulatedFile(handle));

  // Small reads pick up where the last one stopped, whatever offset is passed.
  const FileHandle again = container.OpenEncapsulatedFileByIndex(0);
  ASSERT_NE(again, 0u);
  // Both reads pass offset 0, yet the second delivers "4567" and not "0123" again.
  ASSERT_TRUE(container.ReadEncapsulatedFile(again, 0, 4, &got, buffer));
  ASSERT_TRUE(container.ReadEncapsulatedFile(again, 0, 4, &got, buffer + 4));
  EXPECT_EQ(std::string(buffer, 8), "01234567");
  EXPECT_TRUE(container.CloseEncapsulatedFile(again));
}

// 10000 bytes take three reads of 4096, 4096 and 1808. A chunk does not hold a whole number of
// alphabets, so a repeated or swapped chunk would change the text.
TEST(DirectoryContainerRead, LargeFileExtractsInChunks) {
  TempDir dir;
  std::string content;
  for (int i = 0; i < 10000; ++i) content.push_back(static_cast<char>('a' + i % 26));
  testfs::WriteFile(dir.Join("big.git"), content);
  DirectoryContainer container(dir.path());
  EXPECT_EQ(ReadByIndex(container, 0), content);
}

// Two handles on the same file each keep their own position, and reading one to its end does not
// move the other.
TEST(DirectoryContainerRead, ManyHandlesOpenAtOnceAreIndependent) {
  TempDir dir;
  testfs::WriteFile(dir.Join("a.utc"), "aaaa");
  testfs::WriteFile(dir.Join("b.utc"), "bbbb");
  DirectoryContainer container(dir.path());
  const FileHandle first = container.OpenEncapsulatedFileByIndex(0);
  const FileHandle second = container.OpenEncapsulatedFileByIndex(0);
  const FileHandle third = container.OpenEncapsulatedFileByIndex(1);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  ASSERT_NE(third, 0u);
  EXPECT_NE(first, second);
  char buffer[8];
  std::uint32_t got = 0;
  ASSERT_TRUE(container.ReadEncapsulatedFile(first, 0, 2, &got, buffer));
  EXPECT_EQ(Extract(container, second), "aaaa");
  EXPECT_EQ(Extract(container, third), "bbbb");
  // Asks for 8 bytes but gets the 2 left after the first read, although the second handle has
  // meanwhile read the same file to its end.
  ASSERT_TRUE(container.ReadEncapsulatedFile(first, 0, 8, &got, buffer));
  EXPECT_EQ(got, 2u);
  for (FileHandle handle : {first, second, third})
    EXPECT_TRUE(container.CloseEncapsulatedFile(handle));
}

TEST(DirectoryContainerHandles, BadHandlesFailWithoutReportingSuccess) {
  TempDir dir;
  testfs::WriteFile(dir.Join("a.utc"), "aaaa");
  DirectoryContainer container(dir.path());
  EXPECT_FALSE(container.CloseEncapsulatedFile(0));
  EXPECT_EQ(container.GetEncapsulatedFileType(0), kInvalidResType);
  EXPECT_EQ(container.OpenEncapsulatedFileByIndex(1), 0u);

  const FileHandle handle = container.OpenEncapsulatedFileByIndex(0);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(container.GetEncapsulatedFileType(handle), kInvalidResType);
  ASSERT_TRUE(container.CloseEncapsulatedFile(handle));
  EXPECT_FALSE(container.CloseEncapsulatedFile(handle));

  char buffer[4];
  std::uint32_t got = 77;
  EXPECT_FALSE(container.ReadEncapsulatedFile(handle, 0, sizeof(buffer), &got, buffer));
  EXPECT_EQ(got, 77u);
  EXPECT_FALSE(container.ReadEncapsulatedFile(0, 0, sizeof(buffer), &got, buffer));

  // The size query cannot answer 0 for a bad handle: it throws the reader's failure.
  const auto size_failure = [&](FileHandle bad) -> std::string {
    try {
      container.GetEncapsulatedFileSize(bad);
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return "no error";
  };
  EXPECT_EQ(size_failure(0), "GetFileSize failed");
  EXPECT_EQ(size_failure(handle), "SetFilePointerEx failed");
}

// Descriptor 0 is a valid file under POSIX, but a handle of 0 means failure, so the container must
// not pass the bare descriptor on as its handle.
TEST(DirectoryContainerHandles, FileOnDescriptorZeroIsNotMistakenForNoFile) {
  TempDir dir;
  testfs::WriteFile(dir.Join("a.utc"), "on zero");
  DirectoryContainer container(dir.path());
  // With standard input closed the next file opened gets descriptor 0.
  platform::CloseFile(0);
  // Results are only stored until standard input is back, so no check can leave the test while
  // descriptor 0 is missing.
  const FileHandle handle = container.OpenEncapsulatedFileByIndex(0);
  const std::string content = handle != 0 ? Extract(container, handle) : "";
  // Closing frees descriptor 0 again. POSIX gives a new file the lowest free number, so the open
  // that follows puts /dev/null there.
  const bool closed = container.CloseEncapsulatedFile(handle);
  ::open("/dev/null", O_RDONLY);  // standard input again, for whatever runs next
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(content, "on zero");
  EXPECT_TRUE(closed);
}

}  // namespace

}  // namespace kestrane
