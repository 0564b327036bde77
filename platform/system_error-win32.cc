#include "platform/system_error.h"
#include "platform/windows-win32.h"

namespace kestrane {

namespace platform {

std::string LastErrorText() {
  const DWORD code = ::GetLastError();
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string result;
  if (length != 0 && text != nullptr) result = win32::Narrow(std::wstring_view(text, length));
  if (text != nullptr) ::LocalFree(text);
  // The system's texts end with a period and a line end; the messages that
  // quote them bring their own punctuation.
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                             result.back() == ' ' || result.back() == '.')) {
    result.pop_back();
  }
  if (result.empty()) result = "system error " + std::to_string(code);
  return result;
}

}  // namespace platform

}  // namespace kestrane
