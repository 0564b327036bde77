// The log sink on the process's standard output. Messages are kept in a
// buffer and written in whole lines: when the buffer fills, at Flush (the
// run flushes after every area) and when the sink goes.
#ifndef KESTRANE_APP_CONSOLE_TEXT_OUTPUT_H_
#define KESTRANE_APP_CONSOLE_TEXT_OUTPUT_H_

#include <cstddef>
#include <mutex>
#include <string>

#include "common/text_output.h"

namespace kestrane {

class ConsoleTextOutput : public TextOutput {
 public:
  // A message is cut to this many characters.
  static constexpr std::size_t kMaxMessage = 8192;

  ConsoleTextOutput();
  ~ConsoleTextOutput();
  ConsoleTextOutput(const ConsoleTextOutput&) = delete;
  ConsoleTextOutput& operator=(const ConsoleTextOutput&) = delete;

  void WriteColoredTextV(std::uint16_t attributes, const char* format, va_list args) override;
  // Writes the buffered messages with one call.
  void Flush();

 private:
  void FlushLocked();

  std::mutex mutex_;
  std::string pending_;
  // Standard output is tested once: it does not change during a run.
  const bool terminal_;
  // Attributes stay in force on a console until the next write sets others;
  // on a terminal that means resetting when the default comes back.
  bool colored_ = false;
};

}  // namespace kestrane

#endif  // KESTRANE_APP_CONSOLE_TEXT_OUTPUT_H_
