#include "common/text_output.h"

#include <cstdio>
#include <string>

#include "common/log_capture.h"

namespace kestrane {

namespace {

// Formats the whole message into the thread's capture.
void Capture(LogBuffer* capture, std::uint16_t attributes, const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) {
    capture->Append(attributes, "", 0);
    return;
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  capture->Append(attributes, text.data(), static_cast<std::size_t>(length));
}

// Into the thread's capture if one is active, else to the sink.
void Dispatch(TextOutput* sink, std::uint16_t attributes, const char* format, va_list args) {
  if (LogBuffer* capture = ActiveLogCapture()) {
    Capture(capture, attributes, format, args);
  } else {
    sink->WriteColoredTextV(attributes, format, args);
  }
}

}  // namespace

void TextOutput::WriteColoredText(std::uint16_t attributes, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Dispatch(this, attributes, format, args);
  va_end(args);
}

void TextOutput::WriteText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Dispatch(this, kDefaultTextAttributes, format, args);
  va_end(args);
}

void TextOutput::WriteTextV(const char* format, va_list args) {
  Dispatch(this, kDefaultTextAttributes, format, args);
}

}  // namespace kestrane
