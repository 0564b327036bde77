#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "platform/console.h"
#include "platform/windows-win32.h"

namespace kestrane {

namespace platform {
namespace {

// The C runtime's standard output (the command line's messages) writes
// "\n" as it is, as the log does, rather than as "\r\n". Set before main.
const int kBinaryStandardOutput = ::_setmode(::_fileno(stdout), _O_BINARY);

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// A console shows UTF-16, whatever its 8-bit code page; the text is widened
// as the tool's other text is.
bool WriteToConsole(HANDLE console, const char* text, std::size_t length) {
  const std::wstring wide = win32::Widen(std::string_view(text, length));
  DWORD written = 0;
  return ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written,
                         nullptr) != 0;
}

bool WriteAll(DWORD which, const char* text, std::size_t length) {
  HANDLE output = ::GetStdHandle(which);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  if (IsConsole(output)) return WriteToConsole(output, text, length);
  // A file or a pipe gets the bytes as they are, "\n" line ends included.
  std::size_t done = 0;
  while (done < length) {
    const std::size_t rest = length - done;
    DWORD put = 0;
    if (!::WriteFile(output, text + done, static_cast<DWORD>(rest < (1u << 30) ? rest : 1u << 30),
                     &put, nullptr)) {
      return false;
    }
    if (put == 0) return false;
    done += put;
  }
  return true;
}

}  // namespace

bool WriteStandardOutput(const char* text, std::size_t length) {
  return WriteAll(STD_OUTPUT_HANDLE, text, length);
}

bool WriteStandardError(const char* text, std::size_t length) {
  return WriteAll(STD_ERROR_HANDLE, text, length);
}

// A console takes the terminal sequences of the progress line once it is
// asked to (Windows 10 and later); a console that refuses counts as no
// terminal, and gets plain text.
bool IsTerminal(DWORD which) {
  HANDLE handle = ::GetStdHandle(which);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
    return false;
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
  return ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// Colour goes through the console's own text attributes, so standard
// output needs no terminal sequences.
bool StandardOutputIsTerminal() { return IsConsole(::GetStdHandle(STD_OUTPUT_HANDLE)); }

void SetStandardOutputAttributes(std::uint16_t attributes) {
  ::SetConsoleTextAttribute(::GetStdHandle(STD_OUTPUT_HANDLE), attributes);
}

bool StandardErrorIsTerminal() { return IsTerminal(STD_ERROR_HANDLE); }

}  // namespace platform

}  // namespace kestrane
