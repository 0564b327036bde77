#include "common/file_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/format_bounded.h"
#include "platform/file.h"
#include "support/common/failure_of.h"
#include "support/common/temp_dir.h"
#include "support/common/test_system.h"

namespace kestrane {

namespace {

class FileReaderTest : public testing::TestWithParam<bool> {
 protected:
  // Must run before the test touches reader_. A failed assertion in here leaves only this helper,
  // not the test that called it.
  void Open(const std::string& bytes) {
    path_ = temp_.Join("data.bin");
    testfs::WriteFile(path_, bytes);
    file_ = platform::OpenForRead(path_);
    ASSERT_NE(file_, platform::kInvalidFile);
    reader_.AttachFile(file_, GetParam());
  }
  // The view goes before the handle it was made from. The reader does not close the file it was
  // given, so the fixture does.
  void TearDown() override {
    reader_.UnmapView();
    platform::CloseFile(file_);
  }
  bool mapped() const { return GetParam(); }

  TempDir temp_;
  std::string path_;
  platform::OsFile file_ = platform::kInvalidFile;
  FileReader reader_;
};

TEST_P(FileReaderTest, ReadsExactRangesAndFailsPastTheEnd) {
  Open("0123456789");
  EXPECT_EQ(reader_.mapped(), mapped());
  EXPECT_EQ(reader_.GetFileSize(), 10u);
  char buffer[16] = {};
  // 4 + 6 = 10 is the last range that fits in ten bytes; below, 5 + 6 = 11 is one byte too many.
  reader_.SeekOffset(4, "Start");
  reader_.ReadFile(buffer, 6, "Tail");  // ends exactly at the end
  EXPECT_EQ(std::string(buffer, 6), "456789");
  EXPECT_EQ(reader_.GetFilePointer(), 10u);

  reader_.SeekOffset(5, "Again");
  EXPECT_EQ(FailureOf([&] { reader_.ReadFile(buffer, 6, "Header"); }),
            "ReadFile( Header ) failed.");
  if (mapped()) {
    EXPECT_EQ(reader_.GetFilePointer(), 5u);  // unchanged after a failed read
  }
}

TEST_P(FileReaderTest, SeekToTheEndSucceedsAndPastItFailsOnlyWhenMapped) {
  Open("0123456789");
  reader_.SeekOffset(9, "Last");
  EXPECT_NO_THROW(reader_.SeekOffset(10, "End"));
  EXPECT_EQ(reader_.GetFilePointer(), 10u);
  EXPECT_NO_THROW(reader_.ReadFile(nullptr, 0, "Nothing"));
  char c;
  EXPECT_EQ(FailureOf([&] { reader_.ReadFile(&c, 1, "Byte"); }), "ReadFile( Byte ) failed.");
  if (mapped()) {
    EXPECT_EQ(FailureOf([&] { reader_.SeekOffset(11, "OffsetToKeyList"); }),
              "SeekOffset( OffsetToKeyList ) failed.");
  } else {
    // Without a view the offset is not compared with the file size, so a position beyond the end
    // shows up only when bytes are read.
    EXPECT_NO_THROW(reader_.SeekOffset(1000, "Beyond"));
  }
}

TEST_P(FileReaderTest, ZeroByteReadsAlwaysSucceed) {
  Open("abc");
  reader_.SeekOffset(2, "x");
  EXPECT_NO_THROW(reader_.ReadFile(nullptr, 0, "Nothing"));
  if (!mapped()) {
    reader_.SeekOffset(100, "Past");
    EXPECT_NO_THROW(reader_.ReadFile(nullptr, 0, "Nothing"));
  }
  // No file was ever attached, so a read of zero bytes has to succeed without needing one.
  FileReader detached;
  EXPECT_NO_THROW(detached.ReadFile(nullptr, 0, "Nothing"));
  char c;
  EXPECT_EQ(FailureOf([&] { detached.ReadFile(&c, 1, "Byte"); }), "ReadFile( Byte ) failed.");
}

TEST_P(FileReaderTest, MessagesAreCutAt63Characters) {
  Open("abc");
  std::string description(100, 'd');
  // The mapped reader refuses 4, one past the end of three bytes. The unmapped one accepts offsets
  // past the end, so it gets one that even the system's seek refuses.
  std::string seek =
      FailureOf([&] { reader_.SeekOffset(mapped() ? 4 : ~0ull, description.c_str()); });
  // "SeekOffset( " takes 12 characters, which leaves room for 51 of the 100 d's; "ReadFile( "
  // takes 10 and leaves 53.
  EXPECT_EQ(seek.size(), 63u);
  EXPECT_EQ(seek, ("SeekOffset( " + description).substr(0, 63));
  std::string read = FailureOf([&] {
    reader_.SeekOffset(0, "x");
    char buffer[8];
    reader_.ReadFile(buffer, 8, description.c_str());
  });
  EXPECT_EQ(read, ("ReadFile( " + description).substr(0, 63));
}

INSTANTIATE_TEST_SUITE_P(Modes, FileReaderTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Mapped" : "Unmapped";
                         });

TEST(FileReader, PositionStartsAtTheHandlesFilePointer) {
  TempDir temp;
  std::string path = temp.Join("f");
  testfs::WriteFile(path, "hello world");
  platform::OsFile file = platform::OpenForRead(path);
  // Moving the handle before the reader exists shows that the reader adopts the position: byte 6
  // is the "w". Attaching the same handle again with mapping keeps it.
  ASSERT_TRUE(platform::SeekFile(file, 6, platform::SeekOrigin::kBegin, nullptr));
  FileReader reader(file);
  EXPECT_EQ(reader.GetFilePointer(), 6u);
  reader.AttachFile(file, true);
  EXPECT_TRUE(reader.mapped());
  char buffer[5];
  reader.ReadFile(buffer, 5, "World");
  EXPECT_EQ(std::string(buffer, 5), "world");
  reader.UnmapView();
  platform::CloseFile(file);
}

// A mapping needs at least one byte, so a request to map an empty file falls back to plain reads,
// and those fail in the usual way.
TEST(FileReader, EmptyFileStaysUnmapped) {
  TempDir temp;
  std::string path = temp.Join("empty");
  testfs::WriteFile(path, "");
  platform::OsFile file = platform::OpenForRead(path);
  FileReader reader;
  reader.AttachFile(file, true);
  EXPECT_FALSE(reader.mapped());
  char c;
  EXPECT_EQ(FailureOf([&] { reader.ReadFile(&c, 1, "One"); }), "ReadFile( One ) failed.");
  platform::CloseFile(file);
}

TEST(FileReader, FileTruncatedUnderTheMappingGivesInPageError) {
  TempDir temp;
  std::string path = temp.Join("shrinks");
  testfs::WriteFile(path, std::string(64 * 1024, 'x'));
  platform::OsFile file = platform::OpenForRead(path);
  FileReader reader;
  reader.AttachFile(file, true);
  ASSERT_TRUE(reader.mapped());
  // From here the view covers pages with no file behind them. The reader still goes by the old
  // size, so the seek below succeeds and only the copy faults.
  if (!testsys::ShrinkMappedFile(path)) GTEST_SKIP() << "the system keeps a mapped file whole";

  std::vector<char> buffer(100);
  reader.SeekOffset(32 * 1024, "Middle");
  EXPECT_EQ(FailureOf([&] { reader.ReadFile(buffer.data(), 100, "Record"); }),
            "In-page I/O error accessing file");
  EXPECT_EQ(reader.GetFilePointer(), 32u * 1024);  // not advanced
  // The reader keeps working with the same answer, and the process lives on.
  EXPECT_EQ(FailureOf([&] { reader.ReadFile(buffer.data(), 100, "Record"); }),
            "In-page I/O error accessing file");
  reader.UnmapView();
  platform::CloseFile(file);
}

TEST(FormatBounded, CutsAndReportsIt) {
  char buffer[8];
  // Seven characters and the terminator fill the eight bytes exactly. "abcdef-42" needs ten, so it
  // is cut to "abcdef-" and reported with false.
  EXPECT_TRUE(FormatBounded(buffer, sizeof(buffer), "%s", "1234567"));
  EXPECT_STREQ(buffer, "1234567");
  EXPECT_FALSE(FormatBounded(buffer, sizeof(buffer), "%s-%d", "abcdef", 42));
  EXPECT_STREQ(buffer, "abcdef-");
  // Five bytes include the terminator. With a size of 0 not even a terminator may be written, so
  // the old text has to survive.
  std::memcpy(buffer, "keep", 5);
  EXPECT_FALSE(FormatBounded(buffer, 0, "%s", "x"));
  EXPECT_STREQ(buffer, "keep");
}

}  // namespace

}  // namespace kestrane
