// Response files that are devices and pipes: one that never ends stops at
// the size limit, one that gives nothing yet gets a note on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/app/run_program.h"
#include "support/common/run_process.h"
#include "support/common/temp_dir.h"

namespace kestrane {

namespace apptest {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A zero device of the test's own: it gives zero bytes without end.
TEST(ResponseLimitsTest, EndlessDeviceStopsAtTheSizeLimit) {
  TempDir dir;
  const std::string zero = dir.Join("zero device");
  if (::mknod(zero.c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0) {
    GTEST_SKIP() << "no device node made here (" << std::strerror(errno) << ")";
  }
  const ProcessResult run = RunProcess({KESTRANE_BINARY, "@" + zero});
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, "Response file '" + zero + "' is larger than 64 MB.\n");
}

// The tool waits on a FIFO that no one writes yet: after a while it says
// so, and once the writer comes the run goes on with what it wrote.
TEST(ResponseLimitsTest, QuietPipeGetsANoteAndIsThenRead) {
  TempDir dir;
  const std::string fifo = dir.Join("arguments pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string errors = dir.Join("errors.txt");
  ProgramResult result;
  std::thread run([&] {
    result = RunProgram(
        "/bin/sh",
        {"-c", ShellQuote(KESTRANE_BINARY) + " @" + ShellQuote(fifo) + " 2>" + ShellQuote(errors)},
        dir.path());
  });
  // Not a measure of time: the writer waits for the note, however long.
  const std::string note = "kestrane: waiting for response file '" + fifo + "'";
  for (int i = 0; i < 6000 && ReadText(errors).find(note) == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::string text = "-version\n";
  EXPECT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(writer);
  run.join();
  EXPECT_NE(ReadText(errors).find(note), std::string::npos) << ReadText(errors);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output.substr(0, 9), "Kestrane ");
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
