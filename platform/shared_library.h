// Loading shared libraries at run time.
#ifndef KESTRANE_PLATFORM_SHARED_LIBRARY_H_
#define KESTRANE_PLATFORM_SHARED_LIBRARY_H_

#include <string>

namespace kestrane {

namespace platform {

using LibraryHandle = void*;

// Loads the library at |path| (a bare name uses the system's search order).
// Null on failure.
LibraryHandle LoadSharedLibrary(const std::string& path);
// The address of the export |name|, or null.
void* FindSharedLibrarySymbol(LibraryHandle library, const char* name);
void FreeSharedLibrary(LibraryHandle library);

}  // namespace platform

}  // namespace kestrane

#endif  // KESTRANE_PLATFORM_SHARED_LIBRARY_H_
