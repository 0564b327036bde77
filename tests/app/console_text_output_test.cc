#include "app/console_text_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/common/temp_dir.h"
#include "support/common/test_system.h"

namespace kestrane {

namespace {

// Sends standard output to a file for the lifetime of the object.
class StdoutToFile {
 public:
  explicit StdoutToFile(const std::string& path) : path_(path), redirect_(path) {}
  std::string Restore() {
    redirect_.Restore();
    std::vector<std::uint8_t> bytes = testfs::ReadFile(path_);
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  std::string path_;
  testsys::ScopedStandardOutputToFile redirect_;
};

TEST(ConsoleTextOutput, WritesEachMessageWholeAndAddsNothing) {
  TempDir temp;
  StdoutToFile capture(temp.Join("out.txt"));
  {
    ConsoleTextOutput sink;
    sink.WriteText("Loading module...\n");
    sink.WriteText("%s %lu %.3s|", "a", 42ul, "abcdef");
    sink.WriteText("%s", "");
    sink.WriteColoredText(0x0C, "red\n");  // not a terminal: no colour codes
    sink.WriteText("back\n");
  }
  EXPECT_EQ(capture.Restore(), "Loading module...\na 42 abc|red\nback\n");
}

TEST(ConsoleTextOutput, CutsMessagesAt8192Characters) {
  TempDir temp;
  StdoutToFile capture(temp.Join("out.txt"));
  std::string exact(8192, 'a');
  std::string longer(9000, 'b');
  {
    ConsoleTextOutput sink;
    sink.WriteText("%s", exact.c_str());
    sink.WriteText("%s", longer.c_str());
    sink.WriteText("%s", "c");
  }
  EXPECT_EQ(capture.Restore(), exact + std::string(8192, 'b') + "c");
}

// Lines are kept until a flush (or the sink's end) and then all written;
// a flush with nothing kept writes nothing.
TEST(ConsoleTextOutput, KeepsMessagesUntilFlushed) {
  TempDir temp;
  const std::string path = temp.Join("out.txt");
  StdoutToFile capture(path);
  auto written = [&path] {
    std::vector<std::uint8_t> bytes = testfs::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
  };
  ConsoleTextOutput sink;
  sink.WriteText("one\n");
  sink.WriteText("two %d\n", 2);
  EXPECT_EQ(written(), "");
  sink.Flush();
  EXPECT_EQ(written(), "one\ntwo 2\n");
  sink.Flush();
  sink.WriteText("three\n");
  sink.Flush();
  EXPECT_EQ(written(), "one\ntwo 2\nthree\n");
}

// A run with many lines does not hold them all: full buffers are written
// out in whole lines.
TEST(ConsoleTextOutput, WritesWholeLinesWhenTheBufferFills) {
  TempDir temp;
  const std::string path = temp.Join("out.txt");
  StdoutToFile capture(path);
  ConsoleTextOutput sink;
  const std::string line = std::string(99, 'x') + "\n";
  for (int i = 0; i < 2000; ++i) sink.WriteText("%s", line.c_str());
  std::vector<std::uint8_t> bytes = testfs::ReadFile(path);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.size() % line.size(), 0u);
  EXPECT_EQ(bytes.back(), '\n');
}

}  // namespace

}  // namespace kestrane
