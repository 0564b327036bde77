#include "common/log_capture.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text_output.h"
#include "support/common/capture_output.h"

namespace kestrane {

namespace {

TEST(LogCapture, KeepsMessagesFromTheSinkAndWritesThemLaterInOrder) {
  CaptureOutput sink;
  LogBuffer kept;
  {
    ScopedLogCapture capture(&kept);
    sink.WriteText("first %d\n", 1);
    sink.WriteColoredText(0x0C, "second %s\n", "two");
    std::string long_text(3000, 'q');
    sink.WriteText("%s\n", long_text.c_str());
  }
  EXPECT_EQ(sink.All(), "");
  sink.WriteText("direct\n");
  kept.WriteTo(&sink);
  EXPECT_EQ(sink.All(), "direct\nfirst 1\nsecond two\n" + std::string(3000, 'q') + "\n");
  // The buffer keeps its messages after writing them.
  EXPECT_FALSE(kept.empty());
}

// The innermost capture receives the messages; writing a kept buffer while
// an outer capture is active moves its messages into the outer one.
TEST(LogCapture, NestedCapturesAndReplayIntoAnOuterCapture) {
  CaptureOutput sink;
  LogBuffer outer;
  LogBuffer inner;
  {
    ScopedLogCapture outer_capture(&outer);
    sink.WriteText("a\n");
    {
      ScopedLogCapture inner_capture(&inner);
      sink.WriteText("b\n");
    }
    sink.WriteText("c\n");
    inner.WriteTo(&sink);
  }
  EXPECT_EQ(sink.All(), "");
  EXPECT_EQ(ActiveLogCapture(), nullptr);
  outer.WriteTo(&sink);
  EXPECT_EQ(sink.All(), "a\nc\nb\n");
}

}  // namespace

}  // namespace kestrane
