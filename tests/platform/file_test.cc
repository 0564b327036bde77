#include "platform/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/replacement_file.h"
#include "support/common/special_files.h"
#include "support/common/temp_dir.h"
#include "support/common/test_system.h"

namespace kestrane {

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Every form: the plain one, the one that also gives the size, and the one
// that looks the path up below a directory held open (the test's).
enum class OpenForm { kPlain, kWithSize, kBelowDirectory };

platform::OsFile OpenEveryWay(OpenForm form, const TempDir& dir, platform::OsFile held,
                              const std::string& path, std::uint64_t* size) {
  *size = 0;
  switch (form) {
    case OpenForm::kPlain:
      return platform::OpenForRead(path);
    case OpenForm::kWithSize:
      return platform::OpenForRead(path, size);
    case OpenForm::kBelowDirectory:
      return platform::OpenForReadBelow(held, path, dir.Join("").size(), size);
  }
  return platform::kInvalidFile;
}

TEST(OpenForRead, OpensRegularFilesOnlyAndNeverWaits) {
  TempDir dir;
  const std::string regular = dir.Join("regular");
  testfs::WriteFile(regular, "bytes");
  const std::string link = dir.Join("link to regular");
  ASSERT_TRUE(std::filesystem::exists(regular));
  std::filesystem::create_directory(dir.Join("Sub Folder"));
  const std::string nested = dir.Join("Sub Folder//nested");
  testfs::WriteFile(nested, "bytes");
  // Separators where the held directory's part ends belong to it.
  const std::string extra_separator = dir.Join("/regular");
  std::vector<std::string> paths = {regular, nested, extra_separator};
  if (testsys::MakeFileLink(regular, link)) paths.push_back(link);
  const std::vector<testfs::SpecialFile> specials = testfs::MakeSpecialFiles(dir, "x");
  const platform::OsFile held = platform::OpenDirectoryForLookups(dir.Join(""));
  for (const OpenForm form : {OpenForm::kPlain, OpenForm::kWithSize, OpenForm::kBelowDirectory}) {
    SCOPED_TRACE(static_cast<int>(form));
    std::uint64_t size = 0;
    for (const testfs::SpecialFile& special : specials) {
      SCOPED_TRACE(special.kind);
      const platform::OsFile file = OpenEveryWay(form, dir, held, special.path, &size);
      EXPECT_EQ(file, platform::kInvalidFile);
      if (file != platform::kInvalidFile) platform::CloseFile(file);
    }
    const platform::OsFile missing = OpenEveryWay(form, dir, held, dir.Join("missing"), &size);
    EXPECT_EQ(missing, platform::kInvalidFile);
    if (missing != platform::kInvalidFile) platform::CloseFile(missing);
    for (const std::string& path : paths) {
      SCOPED_TRACE(path);
      const platform::OsFile file = OpenEveryWay(form, dir, held, path, &size);
      ASSERT_NE(file, platform::kInvalidFile);
      if (form != OpenForm::kPlain) {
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
  platform::CloseDirectoryForLookups(held);
}

// Up to |count| bytes at |offset|, read by position.
std::string ReadAt(platform::OsFile file, std::uint64_t offset, std::size_t count,
                   platform::FilePointer pointer = platform::FilePointer::kKept) {
  std::string bytes(count, '\0');
  std::size_t done = 0;
  EXPECT_TRUE(platform::ReadFileAt(file, offset, bytes.data(), count, &done, pointer));
  bytes.resize(done);
  return bytes;
}

std::string ReadAll(platform::OsFile file) { return ReadAt(file, 0, 64); }

// A read by offset leaves the file pointer for the reads that use it,
// unless the caller allows it to be left anywhere.
TEST(ReadFileAt, KeepsTheFilePointerUnlessAllowedToLeaveItAnywhere) {
  TempDir dir;
  const std::string path = dir.Join("digits");
  testfs::WriteFile(path, "0123456789");
  const platform::OsFile file = platform::OpenForRead(path);
  ASSERT_NE(file, platform::kInvalidFile);
  const auto read = [&](std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t done = 0;
    EXPECT_TRUE(platform::ReadFile(file, bytes.data(), count, &done));
    bytes.resize(done);
    return bytes;
  };
  EXPECT_EQ(read(2), "01");
  EXPECT_EQ(ReadAt(file, 6, 2, platform::FilePointer::kKept), "67");
  EXPECT_EQ(read(2), "23");
  EXPECT_EQ(ReadAt(file, 4, 3, platform::FilePointer::kAnywhere), "456");
  EXPECT_EQ(ReadAt(file, 8, 5, platform::FilePointer::kAnywhere), "89");  // short at the end
  platform::CloseFile(file);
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

}  // namespace kestrane
