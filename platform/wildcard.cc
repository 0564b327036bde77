// Windows wildcard matching of directory listings ("*.*", "*.", "*.zip").
#include "platform/ascii.h"
#include "platform/directory.h"

namespace platform {
namespace {

bool Glob(const char* pattern, const char* name) {
  // Iterative match with single backtracking point for '*'.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern && AsciiToUpper(*pattern) == AsciiToUpper(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

}  // namespace

bool MatchesWildcard(const std::string& pattern, const std::string& name) {
  if (pattern == "*" || pattern == "*.*") return true;
  if (!pattern.empty() && pattern.back() == '.') {
    // "X." asks for names without an extension.
    if (name.find('.') != std::string::npos) return false;
    return Glob(pattern.substr(0, pattern.size() - 1).c_str(), name.c_str());
  }
  return Glob(pattern.c_str(), name.c_str());
}

}  // namespace platform
