// Windows wildcard matching and ordering of directory listings ("*.*", "*.",
// "*.zip").
#include <algorithm>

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

bool ListsBefore(const DirectoryEntry& a, const DirectoryEntry& b) {
  const std::string& x = a.name;
  const std::string& y = b.name;
  const std::size_t n = x.size() < y.size() ? x.size() : y.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char cx = static_cast<unsigned char>(AsciiToUpper(x[i]));
    const unsigned char cy = static_cast<unsigned char>(AsciiToUpper(y[i]));
    if (cx != cy) return cx < cy;
  }
  if (x.size() != y.size()) return x.size() < y.size();
  return x < y;
}

bool MatchesWildcard(const std::string& pattern, const std::string& name) {
  if (pattern == "*" || pattern == "*.*") return true;
  if (!pattern.empty() && pattern.back() == '.') {
    // "X." asks for names without an extension.
    if (name.find('.') != std::string::npos) return false;
    return Glob(pattern.substr(0, pattern.size() - 1).c_str(), name.c_str());
  }
  return Glob(pattern.c_str(), name.c_str());
}

void KeepMatchingInListingOrder(const std::string& pattern, std::vector<DirectoryEntry>* all,
                                std::vector<DirectoryEntry>* entries) {
  for (DirectoryEntry& entry : *all) {
    if (MatchesWildcard(pattern, entry.name)) entries->push_back(std::move(entry));
  }
  std::sort(entries->begin(), entries->end(), ListsBefore);
}

}  // namespace platform
