// Relative paths that game files store (BIF names in a KEY, for one) and
// the tool joins to a directory of its own choosing.
#ifndef KESTRANE_COMMON_CONTAINED_PATH_H_
#define KESTRANE_COMMON_CONTAINED_PATH_H_

#include <string>
#include <string_view>

namespace kestrane {

// |stored| ("data\2da.bif", "/" or "\" between components) as |relative|
// with "/" between its components, empty and "." components dropped. False
// when it could lead outside the directory it is joined to: a leading
// separator, a ':' (drive letter or stream name), a component of two or
// more dots and nothing but dots and spaces (Windows reads "..." and ".. "
// as ".."). A path of no components names the directory itself.
bool ContainedRelativePath(std::string_view stored, std::string* relative);

}  // namespace kestrane

#endif  // KESTRANE_COMMON_CONTAINED_PATH_H_
