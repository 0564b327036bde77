#include "app/display_path.h"

namespace kestrane {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string DisplayPath(std::string_view path) {
  std::string shown;
  shown.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 1 && IsSeparator(path[i]) && IsSeparator(shown.back())) continue;
    shown += path[i];
  }
  return shown;
}

}  // namespace kestrane
