// Colour on a terminal: the console's attribute word as the terminal's
// colour sequence. Standard output is swapped for a pipe to read it back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/console.h"

namespace kestrane {

namespace {

std::string SequenceFor(std::uint16_t attributes) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(ends[1], STDOUT_FILENO);
  platform::SetStandardOutputAttributes(attributes);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(ends[1]);
  char bytes[64];
  const ssize_t got = ::read(ends[0], bytes, sizeof(bytes));
  ::close(ends[0]);
  return got > 0 ? std::string(bytes, static_cast<std::size_t>(got)) : std::string();
}

TEST(StandardOutputAttributes, ConsoleBitsBecomeTheTerminalsColourNumbers) {
  struct Case {
    std::uint16_t attributes;
    const char* sequence;
  };
  const Case cases[] = {
      {0x0007, "\x1b[0m"},         // the default: back to the terminal's own
      {0x000C, "\x1b[0;91;40m"},   // bright red on black
      {0x0001, "\x1b[0;34;40m"},   // blue
      {0x001E, "\x1b[0;93;44m"},   // bright yellow on blue
      {0x00F0, "\x1b[0;30;107m"},  // black on bright white
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    EXPECT_EQ(SequenceFor(c.attributes), c.sequence);
  }
}

}  // namespace

}  // namespace kestrane
