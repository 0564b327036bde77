// Windows wildcard matching and ordering of directory listings ("*.*", "*.",
// "*.zip").
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/directory.h"

namespace kestrane {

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

namespace {

// A name's place in the listing order, made once for a sort: its first 16
// bytes folded to upper case, big-endian in two words (zero after the
// end, which no name's byte is, so a prefix comes first), so that names
// that differ early, most of a directory's, are told apart by comparing
// two integers; the folded rest is in a shared buffer.
struct ListingKey {
  std::uint64_t head[2];
  std::uint32_t rest;  // where the folded bytes from the 17th on begin
  std::uint32_t size;
  std::size_t index;
};

constexpr std::size_t kHeadBytes = sizeof(ListingKey::head);

ListingKey MakeListingKey(const std::string& name, std::size_t index, std::string* rest) {
  ListingKey key{{0, 0},
                 static_cast<std::uint32_t>(rest->size()),
                 static_cast<std::uint32_t>(name.size()),
                 index};
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto folded = static_cast<unsigned char>(AsciiToUpper(name[i]));
    if (i < kHeadBytes)
      key.head[i / 8] |= std::uint64_t{folded} << (8 * (7 - i % 8));
    else
      rest->push_back(static_cast<char>(folded));
  }
  return key;
}

}  // namespace

// In the order of ListsBefore, which compares a name with dozens of others
// in a sort of thousands: each name is folded once, and most comparisons
// are two of integers.
void SortInListingOrder(std::vector<DirectoryEntry>* entries) {
  if (entries->size() < 2) return;
  std::string rest;
  std::vector<ListingKey> keys;
  keys.reserve(entries->size());
  for (std::size_t i = 0; i < entries->size(); ++i)
    keys.push_back(MakeListingKey((*entries)[i].name, i, &rest));
  const char* folded = rest.data();
  std::sort(keys.begin(), keys.end(), [&](const ListingKey& a, const ListingKey& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    if (a.size > kHeadBytes && b.size > kHeadBytes) {
      const int order =
          std::memcmp(folded + a.rest, folded + b.rest, std::min(a.size, b.size) - kHeadBytes);
      if (order != 0) return order < 0;
    }
    if (a.size != b.size) return a.size < b.size;
    return (*entries)[a.index].name < (*entries)[b.index].name;
  });
  std::vector<DirectoryEntry> sorted;
  sorted.reserve(entries->size());
  for (const ListingKey& key : keys) sorted.push_back(std::move((*entries)[key.index]));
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
  if (entries->empty() && (pattern == "*" || pattern == "*.*")) {
    entries->swap(*all);  // every name matches
  } else {
    for (DirectoryEntry& entry : *all) {
      if (MatchesWildcard(pattern, entry.name)) entries->push_back(std::move(entry));
    }
  }
  SortInListingOrder(entries);
}

}  // namespace platform

}  // namespace kestrane
