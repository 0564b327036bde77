#include "platform/shared_library.h"
#include "platform/windows-win32.h"

namespace kestrane {

namespace platform {

LibraryHandle LoadSharedLibrary(const std::string& path) {
  // A path with a directory loads that very file, and the libraries it needs
  // are looked for beside it; a bare name goes through the search order.
  const bool has_directory = path.find_first_of("/\\:") != std::string::npos;
  const std::wstring wide = win32::Widen(path);
  HMODULE module =
      ::LoadLibraryExW(wide.c_str(), nullptr, has_directory ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
  return reinterpret_cast<LibraryHandle>(module);
}

void* FindSharedLibrarySymbol(LibraryHandle library, const char* name) {
  if (library == nullptr) return nullptr;
  FARPROC address = ::GetProcAddress(static_cast<HMODULE>(library), name);
  return reinterpret_cast<void*>(address);
}

void FreeSharedLibrary(LibraryHandle library) {
  if (library != nullptr) ::FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace platform

}  // namespace kestrane
