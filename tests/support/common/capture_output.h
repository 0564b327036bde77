// A log sink that keeps every message, for tests of what the system logs.
#ifndef KESTRANE_TESTS_SUPPORT_COMMON_CAPTURE_OUTPUT_H_
#define KESTRANE_TESTS_SUPPORT_COMMON_CAPTURE_OUTPUT_H_

#include <cstdio>
#include <string>
#include <vector>

#include "common/text_output.h"

namespace kestrane {

class CaptureOutput : public TextOutput {
 public:
  void WriteColoredTextV(std::uint16_t, const char* format, va_list args) override {
    char buffer[8193];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    lines.emplace_back(buffer);
  }
  std::string All() const {
    std::string all;
    for (const std::string& line : lines) all += line;
    return all;
  }
  std::vector<std::string> lines;
};

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_COMMON_CAPTURE_OUTPUT_H_
