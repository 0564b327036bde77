#include "containers/zip_file_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/common/temp_dir.h"
#include "support/containers/container_reads.h"

namespace kestrane {

namespace {

// Drives the stream functions the way minizip does: through the table.
class ZipFileStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    FillZipFileFunctions(&functions_);
    data_ = containertest::PatternBytes(10000, 3);
    path_ = temp_.Join("archive.zip");
    testfs::WriteFile(path_, data_);
    stream_ = functions_.zopen_file(functions_.opaque, path_.c_str(),
                                    ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING);
    ASSERT_NE(stream_, nullptr);
  }
  // Runs even when the assertion in SetUp has failed, which is why a null stream is skipped.
  void TearDown() override {
    if (stream_ != nullptr) {
      EXPECT_EQ(functions_.zclose_file(functions_.opaque, stream_), 0);
    }
  }
  long Seek(std::uint32_t offset, int origin) {
    return functions_.zseek_file(functions_.opaque, stream_, offset, origin);
  }
  long Tell() { return functions_.ztell_file(functions_.opaque, stream_); }
  // Reads |count| bytes and checks they are the file's bytes at |expected_at|.
  void ExpectRead(std::size_t count, std::size_t expected_at) {
    std::vector<std::uint8_t> buffer(count);
    const uLong got = functions_.zread_file(functions_.opaque, stream_, buffer.data(), count);
    // Guarded because the subtraction is unsigned. 2,000 bytes asked for at 9,000 must give 1,000,
    // and 7 asked for at 10,000 must give none.
    const std::size_t available = expected_at < data_.size() ? data_.size() - expected_at : 0;
    ASSERT_EQ(got, std::min(count, available));
    EXPECT_EQ(std::memcmp(buffer.data(), data_.data() + expected_at, got), 0);
  }

  TempDir temp_;
  zlib_filefunc_def functions_{};
  std::vector<std::uint8_t> data_;
  std::string path_;
  voidpf stream_ = nullptr;
};

TEST_F(ZipFileStreamTest, SeeksLandWhereAskedWhetherShortcutOrNot) {
  // Each distance counts from the position of the row before: 50 + 1023 = 1073, then 1073 + 1024 =
  // 2097. Offsets are unsigned, so the way back needs an absolute row.
  const struct {
    std::uint32_t offset;
    int origin;
    long position;
  } steps[] = {
      {0, ZLIB_FILEFUNC_SEEK_SET, 0},       {100, ZLIB_FILEFUNC_SEEK_SET, 100},
      {1124, ZLIB_FILEFUNC_SEEK_SET, 1124},  // exactly one buffer ahead: read forward
      {2149, ZLIB_FILEFUNC_SEEK_SET, 2149},  // one byte more: a real seek
      {50, ZLIB_FILEFUNC_SEEK_SET, 50},      // backwards
      {0, ZLIB_FILEFUNC_SEEK_CUR, 50},      {1023, ZLIB_FILEFUNC_SEEK_CUR, 1073},
      {1024, ZLIB_FILEFUNC_SEEK_CUR, 2097}, {0, ZLIB_FILEFUNC_SEEK_END, 10000},
      {9990, ZLIB_FILEFUNC_SEEK_SET, 9990}, {900, ZLIB_FILEFUNC_SEEK_SET, 900},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.origin) + ":" + std::to_string(step.offset));
    ASSERT_EQ(Seek(step.offset, step.origin), 0);
    EXPECT_EQ(Tell(), step.position);
    ExpectRead(7, static_cast<std::size_t>(step.position));
    // At the end of the file nothing is read, so the position stays at 10000 and does not become
    // 10007.
    EXPECT_EQ(Tell(), std::min<long>(step.position + 7, 10000));
    // Put the position back to where the step left it for the next one.
    ASSERT_EQ(Seek(static_cast<std::uint32_t>(step.position), ZLIB_FILEFUNC_SEEK_SET), 0);
  }
}

TEST_F(ZipFileStreamTest, RuntimeReadsTheArchiveAKilobyteAtATime) {
  // Where the descriptor stands shows how much the runtime buffered.
  const auto descriptor_position = [&] {
    std::uint64_t position = 0;
    const platform::OsFile file = fileno(static_cast<ZipFileStream*>(stream_)->stream);
    // A move by zero from the current place only asks where the descriptor stands.
    EXPECT_TRUE(platform::SeekFile(file, 0, platform::SeekOrigin::kCurrent, &position));
    return position;
  };
  ExpectRead(1, 0);
  EXPECT_EQ(descriptor_position(), kZipStreamBufferSize);
  // A skip inside the buffered kilobyte is served from it.
  ASSERT_EQ(Seek(1000, ZLIB_FILEFUNC_SEEK_SET), 0);
  EXPECT_EQ(descriptor_position(), kZipStreamBufferSize);
  // Bytes 1000 to 1029 straddle the buffer's end: 24 come from the first kilobyte, the last 6 make
  // the runtime fetch the second.
  ExpectRead(30, 1000);
  EXPECT_EQ(descriptor_position(), 2 * kZipStreamBufferSize);
}

TEST_F(ZipFileStreamTest, ForwardSkipPastTheEndStillReportsTheTruePosition) {
  ASSERT_EQ(Seek(9500, ZLIB_FILEFUNC_SEEK_SET), 0);
  // 1,000 ahead but only 500 left: the skip comes up short, the seek is real.
  ASSERT_EQ(Seek(10500, ZLIB_FILEFUNC_SEEK_SET), 0);
  EXPECT_EQ(Tell(), 10500);
  // Coming back from past the end has to leave the stream readable, and the short read that
  // follows must not be reported as an error.
  ASSERT_EQ(Seek(9000, ZLIB_FILEFUNC_SEEK_SET), 0);
  ExpectRead(2000, 9000);
  EXPECT_EQ(Tell(), 10000);
  EXPECT_EQ(functions_.zerror_file(functions_.opaque, stream_), 0);
}

TEST_F(ZipFileStreamTest, RefusesUnknownOriginsModesAndMissingFiles) {
  EXPECT_EQ(Seek(0, 7), -1);
  EXPECT_EQ(functions_.zopen_file(functions_.opaque, nullptr, ZLIB_FILEFUNC_MODE_READ), nullptr);
  EXPECT_EQ(functions_.zopen_file(functions_.opaque, path_.c_str(), 0), nullptr);
  EXPECT_EQ(functions_.zopen_file(functions_.opaque, temp_.Join("absent.zip").c_str(),
                                  ZLIB_FILEFUNC_MODE_READ),
            nullptr);
}

TEST_F(ZipFileStreamTest, WritesThroughACreatedStream) {
  const std::string out = temp_.Join("out.bin");
  voidpf stream = functions_.zopen_file(functions_.opaque, out.c_str(),
                                        ZLIB_FILEFUNC_MODE_WRITE | ZLIB_FILEFUNC_MODE_CREATE);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(functions_.zwrite_file(functions_.opaque, stream, "hello", 5), 5u);
  EXPECT_EQ(functions_.ztell_file(functions_.opaque, stream), 5);
  // Closed before the file is read back, as written bytes may sit in the stream's buffer until
  // then. TearDown only knows stream_, so this stream has to be closed here.
  EXPECT_EQ(functions_.zclose_file(functions_.opaque, stream), 0);
  EXPECT_EQ(testfs::ReadFile(out), containertest::Bytes("hello"));
}

}  // namespace

}  // namespace kestrane
