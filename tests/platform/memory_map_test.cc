#include "platform/memory_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/common/temp_dir.h"
#include "support/common/test_system.h"

namespace kestrane {

namespace {

struct MappedFile {
  platform::OsFile file = platform::kInvalidFile;
  const std::uint8_t* view = nullptr;
  std::uint64_t size = 0;
};

// The checks are EXPECTs because an ASSERT returns without a value, which does not compile in a
// function that returns a MappedFile.
MappedFile Map(const std::string& path) {
  MappedFile mapped;
  mapped.file = platform::OpenForRead(path);
  EXPECT_NE(mapped.file, platform::kInvalidFile) << path;
  EXPECT_TRUE(platform::MapWholeFile(mapped.file, &mapped.view, &mapped.size)) << path;
  return mapped;
}

void Unmap(const MappedFile& mapped) {
  platform::UnmapWholeFile(mapped.view, mapped.size);
  platform::CloseFile(mapped.file);
}

TEST(MemoryMap, MapsWholeFilesButNoEmptyOne) {
  TempDir temp;
  // 70003 bytes is an odd number and so no multiple of a page size: the last three bytes lie in a
  // partly filled page.
  const std::string bytes = std::string(70000, 'x') + "end";
  testfs::WriteFile(temp.Join("full"), bytes);
  const MappedFile mapped = Map(temp.Join("full"));
  ASSERT_EQ(mapped.size, bytes.size());
  std::string copy(3, '\0');
  EXPECT_TRUE(platform::CopyFromView(copy.data(), mapped.view + bytes.size() - 3, 3));
  EXPECT_EQ(copy, "end");
  Unmap(mapped);

  testfs::WriteFile(temp.Join("empty"), "");
  const platform::OsFile empty = platform::OpenForRead(temp.Join("empty"));
  const std::uint8_t* view = nullptr;
  std::uint64_t size = 0;
  EXPECT_FALSE(platform::MapWholeFile(empty, &view, &size));
  platform::CloseFile(empty);
}

// The storage behind a view fails: every copy out of it answers false, the
// process lives on, and other views still copy.
TEST(MemoryMap, FailingStorageFailsTheCopyAndNothingElse) {
  TempDir temp;
  testfs::WriteFile(temp.Join("failing"), std::string(64 * 1024, 'f'));
  testfs::WriteFile(temp.Join("sound"), std::string(64 * 1024, 's'));
  const MappedFile failing = Map(temp.Join("failing"));
  const MappedFile sound = Map(temp.Join("sound"));
  testsys::MakeViewFail(temp.Join("failing"), failing.view, failing.size);

  std::vector<char> buffer(100, '-');
  // The start, the middle and the last 100 bytes; the last copy begins at 65436 and ends exactly
  // where the view does.
  for (std::size_t offset :
       {std::size_t{0}, std::size_t{32 * 1024}, std::size_t{64 * 1024 - 100}}) {
    SCOPED_TRACE(offset);
    EXPECT_FALSE(platform::CopyFromView(buffer.data(), failing.view + offset, buffer.size()));
  }
  EXPECT_TRUE(platform::CopyFromView(buffer.data(), sound.view + 1000, buffer.size()));
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(100, 's'));
  Unmap(sound);
  Unmap(failing);
}

}  // namespace

}  // namespace kestrane
