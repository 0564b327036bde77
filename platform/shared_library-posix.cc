#include <dlfcn.h>

#include "platform/shared_library.h"

namespace kestrane {

namespace platform {

// RTLD_NOW makes an unresolved symbol fail here, not at a later call.
LibraryHandle LoadSharedLibrary(const std::string& path) {
  return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindSharedLibrarySymbol(LibraryHandle library, const char* name) {
  return library == nullptr ? nullptr : ::dlsym(library, name);
}

void FreeSharedLibrary(LibraryHandle library) {
  if (library != nullptr) ::dlclose(library);
}

}  // namespace platform

}  // namespace kestrane
