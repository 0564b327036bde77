// Windows wildcard matching and ordering of directory listings ("*.*", "*.",
// "*.zip").
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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

// In the order of ListsBefore. A sort compares each name many times, so
// the names are folded to upper case once, into one buffer, and compared
// with memcmp: a module directory holds thousands of names that share
// their first characters.
void SortInListingOrder(std::vector<DirectoryEntry>* entries) {
  if (entries->size() < 2) return;
  std::size_t total = 0;
  for (const DirectoryEntry& entry : *entries) total += entry.name.size();
  std::string folded;
  folded.reserve(total);
  struct Key {
    std::size_t offset;
    std::size_t size;
    std::size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(entries->size());
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const std::string& name = (*entries)[i].name;
    keys.push_back({folded.size(), name.size(), i});
    for (char c : name) folded.push_back(AsciiToUpper(c));
  }
  const char* text = folded.data();
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    const int order = std::memcmp(text + a.offset, text + b.offset, std::min(a.size, b.size));
    if (order != 0) return order < 0;
    if (a.size != b.size) return a.size < b.size;
    return (*entries)[a.index].name < (*entries)[b.index].name;
  });
  std::vector<DirectoryEntry> sorted;
  sorted.reserve(entries->size());
  for (const Key& key : keys) sorted.push_back(std::move((*entries)[key.index]));
  entries->swap(sorted);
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
  SortInListingOrder(entries);
}

}  // namespace platform
