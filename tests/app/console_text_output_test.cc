#include "app/console_text_output.h"

#include <gtest/gtest.h>
#include <unistd.h>  // dup/dup2: the sink writes to the real standard output

#include <cstdio>
#include <string>

#include "platform/file.h"
#include "support/common/temp_dir.h"

namespace {

// Sends file descriptor 1 to a file for the lifetime of the object.
class StdoutToFile {
 public:
  explicit StdoutToFile(const std::string& path) : path_(path) {
    std::fflush(stdout);
    saved_ = dup(1);
    platform::OsFile file = platform::CreateForWrite(path, false);
    dup2(static_cast<int>(file), 1);
    platform::CloseFile(file);
  }
  ~StdoutToFile() { Restore(); }
  std::string Restore() {
    if (saved_ >= 0) {
      dup2(saved_, 1);
      close(saved_);
      saved_ = -1;
    }
    std::vector<std::uint8_t> bytes = testfs::ReadFile(path_);
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  std::string path_;
  int saved_ = -1;
};

TEST(ConsoleTextOutput, WritesEachMessageWholeAndAddsNothing) {
  TempDir temp;
  StdoutToFile capture(temp.Join("out.txt"));
  ConsoleTextOutput sink;
  sink.WriteText("Loading module...\n");
  sink.WriteText("%s %lu %.3s|", "a", 42ul, "abcdef");
  sink.WriteText("%s", "");
  sink.WriteColoredText(0x0C, "red\n");  // not a terminal: no colour codes
  sink.WriteText("back\n");
  EXPECT_EQ(capture.Restore(), "Loading module...\na 42 abc|red\nback\n");
}

TEST(ConsoleTextOutput, CutsMessagesAt8192Characters) {
  TempDir temp;
  StdoutToFile capture(temp.Join("out.txt"));
  ConsoleTextOutput sink;
  std::string exact(8192, 'a');
  std::string longer(9000, 'b');
  sink.WriteText("%s", exact.c_str());
  sink.WriteText("%s", longer.c_str());
  sink.WriteText("%s", "c");
  EXPECT_EQ(capture.Restore(), exact + std::string(8192, 'b') + "c");
}

}  // namespace
