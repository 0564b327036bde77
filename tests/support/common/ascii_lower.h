// ASCII letters lowered, other bytes as they are: how the tests compare
// resource and file names, which the game matches in any letter case.
#ifndef KESTRANE_TESTS_SUPPORT_COMMON_ASCII_LOWER_H_
#define KESTRANE_TESTS_SUPPORT_COMMON_ASCII_LOWER_H_

#include <string>

namespace kestrane {
namespace testtext {

inline std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace testtext
}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_COMMON_ASCII_LOWER_H_
