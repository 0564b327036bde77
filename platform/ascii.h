// ASCII-only case folding (A-Z and a-z only), as the game and the Windows
// file system compare names; locale-independent on every platform.
#ifndef KESTRANE_PLATFORM_ASCII_H_
#define KESTRANE_PLATFORM_ASCII_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrane {

constexpr char AsciiToLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiToUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string AsciiLowerCase(std::string text) {
  for (char& c : text) c = AsciiToLower(c);
  return text;
}

inline bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
  }
  return true;
}

}  // namespace kestrane

#endif  // KESTRANE_PLATFORM_ASCII_H_
