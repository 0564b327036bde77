// The log sink on the process's standard output.
#ifndef KESTRANE_APP_CONSOLE_TEXT_OUTPUT_H_
#define KESTRANE_APP_CONSOLE_TEXT_OUTPUT_H_

#include <cstddef>

#include "common/text_output.h"

class ConsoleTextOutput : public TextOutput {
 public:
  // A message is cut to this many characters.
  static constexpr std::size_t kMaxMessage = 8192;

  ConsoleTextOutput() = default;
  ~ConsoleTextOutput() = default;
  void WriteColoredTextV(std::uint16_t attributes, const char* format, va_list args) override;
};

#endif  // KESTRANE_APP_CONSOLE_TEXT_OUTPUT_H_
