// The sink a run logs through when it reviews what it does: every line goes
// on to the console unchanged, warnings are also kept for the report, and a
// progress line on a terminal's standard error is kept out of the log's way.
#ifndef KESTRANE_APP_RUN_LOG_H_
#define KESTRANE_APP_RUN_LOG_H_

#include <cstddef>
#include <string>
#include <vector>

#include "common/text_output.h"

namespace kestrane {

// "area 41 of 297" on standard error, rewritten in place; shown only when
// standard error is a terminal.
class ProgressLine {
 public:
  ProgressLine();
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool active() const { return active_; }
  void ShowArea(std::size_t number, std::size_t count);
  // Takes the line off the screen; the next ShowArea or Restore brings it back.
  void Clear();
  void Restore();
  // True when log lines share the terminal and must clear the line first.
  bool SharesTerminal() const { return active_ && shares_terminal_; }

 private:
  void Draw();

  bool active_ = false;
  bool shares_terminal_ = false;
  bool shown_ = false;
  std::string text_;
};

class ConsoleTextOutput;

class RunLog : public TextOutput {
 public:
  // |progress| may be null.
  RunLog(ConsoleTextOutput* sink, ProgressLine* progress) : sink_(sink), progress_(progress) {}

  // Where warning lines are kept from now on; null keeps none.
  void KeepWarningsIn(std::vector<std::string>* warnings) { warnings_ = warnings; }

  void WriteColoredTextV(std::uint16_t attributes, const char* format, va_list args) override;

 private:
  ConsoleTextOutput* sink_;
  ProgressLine* progress_;
  std::vector<std::string>* warnings_ = nullptr;
};

// True for the lines that warn: "WARNING:" and "Warning:" in any spacing.
bool IsWarningLine(const char* line);

}  // namespace kestrane

#endif  // KESTRANE_APP_RUN_LOG_H_
