// Splitting a path into drive, directory, base name and extension, byte by
// byte, the way the Windows C runtime's _splitpath_s does.
#ifndef KESTRANE_PLATFORM_PATH_SPLIT_H_
#define KESTRANE_PLATFORM_PATH_SPLIT_H_

#include <cstddef>

namespace kestrane {

namespace platform {

// Each part goes into its buffer with a terminating zero; a part may be
// skipped by passing a null buffer and size 0. The drive is "X:" when the
// path begins with a letter and a colon; the directory runs to the last "/"
// or "\" (included); the extension is the part from the last "." after it
// (dot included); the base name lies between. When any part does not fit
// its buffer the split fails and every given buffer is emptied.
bool SplitPath(const char* path, char* drive, std::size_t drive_size, char* directory,
               std::size_t directory_size, char* name, std::size_t name_size, char* extension,
               std::size_t extension_size);

}  // namespace platform

}  // namespace kestrane

#endif  // KESTRANE_PLATFORM_PATH_SPLIT_H_
