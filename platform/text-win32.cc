#include "platform/windows-win32.h"

namespace kestrane {

namespace platform::win32 {

std::wstring Widen(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int length = static_cast<int>(text.size());
  UINT code_page = CP_UTF8;
  int wide =
      ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  // Strict decoding failed: a lone byte 0xE9, for instance, is not valid UTF-8. The code page
  // chosen here must also serve the filling pass, or the measured size would not fit.
  if (wide <= 0) {
    code_page = CP_ACP;
    wide = ::MultiByteToWideChar(code_page, 0, text.data(), length, nullptr, 0);
    if (wide <= 0) return std::wstring();
  }
  std::wstring result(static_cast<std::size_t>(wide), L'\0');
  ::MultiByteToWideChar(code_page, 0, text.data(), length, result.data(), wide);
  return result;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int length = static_cast<int>(text.size());
  int narrow = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (narrow <= 0) return std::string();
  std::string result(static_cast<std::size_t>(narrow), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, result.data(), narrow, nullptr, nullptr);
  return result;
}

DWORD AttributesOf(const std::string& path) { return ::GetFileAttributesW(Widen(path).c_str()); }

}  // namespace platform::win32

}  // namespace kestrane
