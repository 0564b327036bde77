#include "common/text_output.h"

namespace kestrane {

void TextOutput::WriteColoredText(std::uint16_t attributes, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteColoredTextV(attributes, format, args);
  va_end(args);
}

void TextOutput::WriteText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteColoredTextV(kDefaultTextAttributes, format, args);
  va_end(args);
}

void TextOutput::WriteTextV(const char* format, va_list args) {
  WriteColoredTextV(kDefaultTextAttributes, format, args);
}

}  // namespace kestrane
