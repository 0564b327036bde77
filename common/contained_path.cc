#include "common/contained_path.h"

namespace kestrane {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Windows drops trailing dots and spaces from a component, so ".. " and
// "..." both name the parent.
bool NamesParent(std::string_view component) {
  std::size_t dots = 0;
  for (char c : component) {
    if (c == '.') {
      ++dots;
    } else if (c != ' ') {
      return false;
    }
  }
  return dots >= 2;
}

}  // namespace

bool ContainedRelativePath(std::string_view stored, std::string* relative) {
  relative->clear();
  if (!stored.empty() && IsSeparator(stored.front())) return false;
  if (stored.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  // Runs once more when start equals the size, so "a/" ends with an empty component and an empty
  // path passes with an empty result.
  while (start <= stored.size()) {
    std::size_t end = start;
    while (end < stored.size() && !IsSeparator(stored[end])) ++end;
    const std::string_view component = stored.substr(start, end - start);
    // After a refusal here relative may hold a partial path: "a/../b" leaves "a".
    if (NamesParent(component)) return false;
    if (!component.empty() && component != ".") {
      if (!relative->empty()) relative->push_back('/');
      relative->append(component);
    }
    start = end + 1;
  }
  return true;
}

}  // namespace kestrane
