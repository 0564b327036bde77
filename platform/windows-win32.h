// For the platform layer's Win32 files only: <windows.h> without the macros
// that would rename this layer's own functions, and the conversions between
// the UTF-8 text the rest of the tool uses and the system's UTF-16.
#ifndef KESTRANE_PLATFORM_WINDOWS_WIN32_H_
#define KESTRANE_PLATFORM_WINDOWS_WIN32_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef CreateDirectory
#undef CreateHardLink
#undef DeleteFile
#undef RemoveDirectory
#undef ReplaceFile

#include <string>
#include <string_view>

#include "platform/file.h"

namespace kestrane {

namespace platform::win32 {

// UTF-8 to UTF-16. Bytes that are not valid UTF-8 (names written in the
// system's ANSI code page by older tools) are read in that code page.
std::wstring Widen(std::string_view text);
// UTF-16 to UTF-8.
std::string Narrow(std::wstring_view text);

inline HANDLE ToHandle(OsFile file) { return reinterpret_cast<HANDLE>(file); }
inline OsFile ToOsFile(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kInvalidFile : reinterpret_cast<OsFile>(handle);
}

// The attributes of the path itself (a link is not followed), or
// INVALID_FILE_ATTRIBUTES.
DWORD AttributesOf(const std::string& path);

}  // namespace platform::win32

}  // namespace kestrane

#endif  // KESTRANE_PLATFORM_WINDOWS_WIN32_H_
