#include "platform/arguments.h"
#include "platform/windows-win32.h"
// After <windows.h>, which it builds on.
#include <shellapi.h>

namespace kestrane {

namespace platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // Should the system not split it, the C runtime's copy still serves.
  if (wide == nullptr || count != argc) {
    if (wide != nullptr) ::LocalFree(wide);
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(win32::Narrow(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

std::FILE* OpenFileStream(const std::string& path, const char* mode) {
  // "N": not inherited.
  return ::_wfopen(win32::Widen(path).c_str(), win32::Widen(std::string(mode) + "N").c_str());
}

}  // namespace platform

}  // namespace kestrane
