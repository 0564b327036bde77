// The one conversion of recorded texts into what a reader is shown: the
// game's texts are 8-bit, UTF-8 in newer files and a Windows code page
// (Windows-1252 in the west) in older ones, and a name or path may hold
// any byte. Everything the report writers put out goes through it.
#ifndef KESTRANE_COMMON_UTF8_TEXT_H_
#define KESTRANE_COMMON_UTF8_TEXT_H_

#include <string>
#include <string_view>

namespace kestrane {

// True when |text| is well-formed UTF-8: no stray continuation byte, no
// truncated sequence, no overlong form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(std::string_view text);

// |text| itself when it is UTF-8; otherwise every byte read as Windows-1252
// (the game's code page in the west: the letters and signs of 0x80-0x9F,
// Latin-1 for the rest), so that each byte stays readable and the result is
// always UTF-8.
std::string Utf8Text(std::string_view text);

}  // namespace kestrane

#endif  // KESTRANE_COMMON_UTF8_TEXT_H_
