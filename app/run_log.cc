#include "app/run_log.h"

#include <cstring>

#include "app/console_text_output.h"
#include "common/format_bounded.h"
#include "platform/console.h"

namespace kestrane {

namespace {

// Carriage return, then erase to the end of the line.
constexpr char kClearLine[] = "\r\x1b[K";

}  // namespace

ProgressLine::ProgressLine()
    : active_(platform::StandardErrorIsTerminal()),
      shares_terminal_(platform::StandardOutputIsTerminal()) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::ShowArea(std::size_t number, std::size_t count) {
  if (!active_) return;
  text_ = "area " + std::to_string(number) + " of " + std::to_string(count);
  Draw();
}

void ProgressLine::Clear() {
  if (!shown_) return;
  platform::WriteStandardError(kClearLine, sizeof(kClearLine) - 1);
  shown_ = false;
}

void ProgressLine::Restore() {
  // The text outlives Clear, so it can be redrawn; before the first ShowArea it is empty and
  // nothing appears.
  if (active_ && !shown_ && !text_.empty()) Draw();
}

void ProgressLine::Draw() {
  // Erasing first keeps a shorter text from leaving the tail of a longer one behind.
  const std::string line = kClearLine + text_;
  platform::WriteStandardError(line.data(), line.size());
  shown_ = true;
}

bool IsWarningLine(const char* line) {
  return std::strncmp(line, "WARNING:", 8) == 0 || std::strncmp(line, "Warning:", 8) == 0;
}

void RunLog::WriteColoredTextV(std::uint16_t attributes, const char* format, va_list args) {
  char message[ConsoleTextOutput::kMaxMessage + 1];
  FormatBoundedV(message, sizeof(message), format, args);
  const bool clear = progress_ != nullptr && progress_->SharesTerminal();
  if (clear) progress_->Clear();
  // Going through "%s" keeps a percent sign in the finished message from being formatted a second
  // time.
  sink_->WriteColoredText(attributes, "%s", message);
  // On a terminal that the progress line shares, each line goes out at once
  // with the progress line off the screen.
  if (clear) {
    sink_->Flush();
    progress_->Restore();
  }
  if (warnings_ != nullptr && IsWarningLine(message)) {
    std::size_t length = std::strlen(message);
    if (length > 0 && message[length - 1] == '\n') --length;
    warnings_->emplace_back(message, length);
  }
}

}  // namespace kestrane
