// Paths as the tool shows them to a builder: a directory given with a
// trailing separator ("home/") joined with a name gives "home//Modules";
// shown, each run of separators is one.
#ifndef KESTRANE_APP_DISPLAY_PATH_H_
#define KESTRANE_APP_DISPLAY_PATH_H_

#include <string>
#include <string_view>

namespace kestrane {

// |path| with every run of '/' or '\' after its first character cut to its
// first separator (a leading pair, a network path, is kept).
std::string DisplayPath(std::string_view path);

}  // namespace kestrane

#endif  // KESTRANE_APP_DISPLAY_PATH_H_
