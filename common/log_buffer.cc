#include "common/log_buffer.h"

#include <cstdio>

namespace kestrane {

void LogBuffer::WriteColoredTextV(std::uint16_t attributes, const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(length));
  }
  lines_.push_back(Line{attributes, std::move(text)});
}

void LogBuffer::WriteTo(TextOutput* log) const {
  for (const Line& line : lines_) log->WriteColoredText(line.attributes, "%s", line.text.c_str());
}

}  // namespace kestrane
