#include "common/log_buffer.h"

#include <cstdio>
#include <cstring>

namespace kestrane {

void LogBuffer::WriteColoredTextV(std::uint16_t attributes, const char* format, va_list args) {
  // Most lines come made ("%s"): they need no formatting.
  if (std::strcmp(format, "%s") == 0) {
    text_.append(va_arg(args, const char*));
  } else {
    char line[512];
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(line, sizeof(line), format, args);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof(line)) {
      text_.append(line, static_cast<std::size_t>(length));
    } else if (length > 0) {
      const std::size_t start = text_.size();
      text_.resize(start + static_cast<std::size_t>(length) + 1);
      std::vsnprintf(&text_[start], static_cast<std::size_t>(length) + 1, format, again);
      text_.resize(start + static_cast<std::size_t>(length));
    }
    va_end(again);
  }
  text_.push_back('\0');
  lines_.push_back(Line{attributes, text_.size()});
}

void LogBuffer::WriteTo(TextOutput* log) const {
  std::size_t start = 0;
  for (const Line& line : lines_) {
    log->WriteColoredText(line.attributes, "%s", text_.c_str() + start);
    start = line.end;
  }
}

}  // namespace kestrane
