#include "platform/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/common/special_files.h"
#include "support/common/temp_dir.h"
#include "support/common/test_system.h"

namespace {

TEST(OpenForRead, OpensRegularFilesOnlyAndNeverWaits) {
  TempDir dir;
  for (const testfs::SpecialFile& special : testfs::MakeSpecialFiles(dir, "x")) {
    SCOPED_TRACE(special.kind);
    const platform::OsFile file = platform::OpenForRead(special.path);
    EXPECT_EQ(file, platform::kInvalidFile);
    if (file != platform::kInvalidFile) platform::CloseFile(file);
  }
  const std::string regular = dir.Join("regular");
  testfs::WriteFile(regular, "bytes");
  const std::string link = dir.Join("link to regular");
  ASSERT_TRUE(std::filesystem::exists(regular));
  std::vector<std::string> paths = {regular};
  if (testsys::MakeFileLink(regular, link)) paths.push_back(link);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const platform::OsFile file = platform::OpenForRead(path);
    ASSERT_NE(file, platform::kInvalidFile);
    // Reads of the opened file block as usual.
    EXPECT_TRUE(testsys::ReadsBlock(file));
    char buffer[8];
    std::size_t done = 0;
    EXPECT_TRUE(platform::ReadFile(file, buffer, sizeof(buffer), &done));
    EXPECT_EQ(std::string(buffer, done), "bytes");
    platform::CloseFile(file);
  }
}

}  // namespace
