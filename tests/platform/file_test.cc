#include "platform/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/replacement_file.h"
#include "support/common/special_files.h"
#include "support/common/temp_dir.h"
#include "support/common/test_system.h"

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Both forms: the plain one, and the one that also gives the size.
platform::OsFile OpenEitherWay(bool with_size, const std::string& path, std::uint64_t* size) {
  *size = 0;
  return with_size ? platform::OpenForRead(path, size) : platform::OpenForRead(path);
}

TEST(OpenForRead, OpensRegularFilesOnlyAndNeverWaits) {
  TempDir dir;
  const std::string regular = dir.Join("regular");
  testfs::WriteFile(regular, "bytes");
  const std::string link = dir.Join("link to regular");
  ASSERT_TRUE(std::filesystem::exists(regular));
  std::vector<std::string> paths = {regular};
  if (testsys::MakeFileLink(regular, link)) paths.push_back(link);
  const std::vector<testfs::SpecialFile> specials = testfs::MakeSpecialFiles(dir, "x");
  for (const bool with_size : {false, true}) {
    SCOPED_TRACE(with_size ? "with size" : "plain");
    std::uint64_t size = 0;
    for (const testfs::SpecialFile& special : specials) {
      SCOPED_TRACE(special.kind);
      const platform::OsFile file = OpenEitherWay(with_size, special.path, &size);
      EXPECT_EQ(file, platform::kInvalidFile);
      if (file != platform::kInvalidFile) platform::CloseFile(file);
    }
    for (const std::string& path : paths) {
      SCOPED_TRACE(path);
      const platform::OsFile file = OpenEitherWay(with_size, path, &size);
      ASSERT_NE(file, platform::kInvalidFile);
      if (with_size) {
        EXPECT_EQ(size, 5u);
      }
      // Reads of the opened file block as usual.
      EXPECT_TRUE(testsys::ReadsBlock(file));
      char buffer[8];
      std::size_t done = 0;
      EXPECT_TRUE(platform::ReadFile(file, buffer, sizeof(buffer), &done));
      EXPECT_EQ(std::string(buffer, done), "bytes");
      platform::CloseFile(file);
    }
  }
}

std::string ReadAll(platform::OsFile file) {
  std::string bytes(64, '\0');
  std::size_t done = 0;
  EXPECT_TRUE(platform::ReadFileAt(file, 0, bytes.data(), bytes.size(), &done));
  bytes.resize(done);
  return bytes;
}

// An area file that a reader (the toolset, another run) has open is
// replaced whole: the reader keeps the old bytes, everyone who opens it
// afterwards gets the new ones. (Windows refuses while a view of the file is
// mapped, which is why the tool reads area files whole instead of mapping
// them.)
TEST(ReplaceFile, ReplacesAFileThatIsOpen) {
  TempDir dir;
  const std::string target = dir.Join("area.git");
  testfs::WriteFile(target, "old bytes");
  const platform::OsFile reader = platform::OpenForRead(target);
  ASSERT_NE(reader, platform::kInvalidFile);

  const std::string source = dir.Join("area.git.new");
  testfs::WriteFile(source, "new bytes, first");
  EXPECT_TRUE(platform::ReplaceFile(source, target));
  EXPECT_FALSE(platform::PathExists(source));
  EXPECT_EQ(testfs::ReadFile(target), Bytes("new bytes, first"));

  platform::ReplacementFile replacement;
  ASSERT_TRUE(replacement.Create(target)) << replacement.error();
  std::size_t done = 0;
  ASSERT_TRUE(platform::WriteFile(replacement.file(), "new bytes, second", 17, &done));
  EXPECT_TRUE(replacement.Commit()) << replacement.error();
  EXPECT_EQ(testfs::ReadFile(target), Bytes("new bytes, second"));

  EXPECT_EQ(ReadAll(reader), "old bytes");
  platform::CloseFile(reader);
  EXPECT_EQ(testfs::ListNames(dir.path()), std::vector<std::string>{"area.git"});
}

}  // namespace
