// The log sink: every message is one complete line written by one call.
#ifndef KESTRANE_COMMON_TEXT_OUTPUT_H_
#define KESTRANE_COMMON_TEXT_OUTPUT_H_

#include <cstdarg>
#include <cstdint>

namespace kestrane {

// Console character attributes: foreground blue 0x1, green 0x2, red 0x4,
// intensity 0x8; the same shifted by four for the background.
inline constexpr std::uint16_t kDefaultTextAttributes = 7;

class TextOutput {
 public:
  virtual void WriteColoredText(std::uint16_t attributes, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
  virtual void WriteText(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual void WriteColoredTextV(std::uint16_t attributes, const char* format, va_list args) = 0;
  virtual void WriteTextV(const char* format, va_list args);

 protected:
  // Sinks are destroyed as their concrete type.
  ~TextOutput() = default;
};

}  // namespace kestrane

#endif  // KESTRANE_COMMON_TEXT_OUTPUT_H_
