// Requests to end the process, delivered as the system delivers them. Each
// case runs in a child process of its own (the handling is process-wide).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/file.h"
#include "platform/interruption.h"
#include "support/common/temp_dir.h"

namespace kestrane {

namespace {

// In the child: registers two files, gets |signal_number| and ends with the
// status the request recorded, or with 1 when a registered file survived or
// the request ended the process too early.
[[noreturn]] void RequestWithRegisteredFiles(int signal_number, const std::string& dir) {
  platform::CatchInterruptions();
  const std::string first = dir + "/a.tmp";
  const std::string second = dir + "/b.tmp";
  const std::string unregistered = dir + "/c.tmp";
  for (const std::string& path : {first, second, unregistered})
    platform::CloseFile(platform::CreateForWrite(path, false));
  int status = 0;
  {
    platform::InterruptionCleanup a(first);
    platform::InterruptionCleanup b(second);
    if (platform::InterruptionStatus() != 0) _exit(1);
    ::raise(signal_number);
    status = platform::InterruptionStatus();
  }
  const bool cleaned = !platform::PathExists(first) && !platform::PathExists(second) &&
                       platform::PathExists(unregistered);
  _exit(cleaned ? status : 1);
}

TEST(InterruptionDeathTest, EachRequestDeletesTheRegisteredFilesAndRecordsItsStatus) {
  const struct {
    int signal_number;
    int status;
    const char* name;
  } cases[] = {{SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}, {SIGHUP, 129, "SIGHUP"}};
  for (const auto& c : cases) {
    TempDir dir;
    EXPECT_EXIT(RequestWithRegisteredFiles(c.signal_number, dir.path()),
                ::testing::ExitedWithCode(c.status), "")
        << c.name;
  }
}

TEST(InterruptionDeathTest, SecondRequestEndsTheProcessAtOnceWithTheFirstStatus) {
  EXPECT_EXIT(
      {
        platform::CatchInterruptions();
        ::raise(SIGINT);
        ::raise(SIGTERM);
        _exit(1);
      },
      ::testing::ExitedWithCode(130), "");
}

TEST(InterruptionDeathTest, ClosedStandardOutputMakesWritesFailInsteadOfEndingTheProcess) {
  EXPECT_EXIT(
      {
        platform::CatchInterruptions();
        int ends[2];
        if (::pipe(ends) != 0) _exit(2);
        ::close(ends[0]);
        std::size_t done = 0;
        const bool written = platform::WriteFile(ends[1], "x", 1, &done);
        _exit(written ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(InterruptionDeathTest, IgnoredRequestStaysIgnored) {
  EXPECT_EXIT(
      {
        ::signal(SIGHUP, SIG_IGN);  // as nohup leaves it
        platform::CatchInterruptions();
        ::raise(SIGHUP);
        _exit(platform::InterruptionStatus() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace kestrane
