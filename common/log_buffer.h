// Log lines kept back to be written later, in order: an area refreshed on a
// worker thread logs into its own buffer, which the run writes to the console
// in the module's area order.
#ifndef KESTRANE_COMMON_LOG_BUFFER_H_
#define KESTRANE_COMMON_LOG_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text_output.h"

namespace kestrane {

class LogBuffer final : public TextOutput {
 public:
  void WriteColoredTextV(std::uint16_t attributes, const char* format, va_list args) override;

  // Writes every kept line through |log| as it was written, in order; the
  // buffer keeps them.
  void WriteTo(TextOutput* log) const;
  bool empty() const { return lines_.empty(); }

 private:
  struct Line {
    std::uint16_t attributes;
    std::size_t end;  // in text_
  };
  // Every line's text, each followed by a zero.
  std::string text_;
  std::vector<Line> lines_;
};

}  // namespace kestrane

#endif  // KESTRANE_COMMON_LOG_BUFFER_H_
