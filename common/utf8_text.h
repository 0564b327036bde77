// The one conversion of recorded texts into what a reader is shown: the
// game's texts are 8-bit, UTF-8 in newer files and a Windows code page
// (Latin-1 for the most part) in older ones, and a name or path may hold
// any byte. Everything the report writers put out goes through it.
#ifndef KESTRANE_COMMON_UTF8_TEXT_H_
#define KESTRANE_COMMON_UTF8_TEXT_H_

#include <string>
#include <string_view>

namespace kestrane {

// True when |text| is well-formed UTF-8: no stray continuation byte, no
// truncated sequence, no overlong form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(std::string_view text);

// |text| itself when it is UTF-8; otherwise every byte read as Latin-1
// (bytes from 0x80 on become two-byte sequences), so that each byte stays
// readable and the result is always UTF-8.
std::string Utf8Text(std::string_view text);

}  // namespace kestrane

#endif  // KESTRANE_COMMON_UTF8_TEXT_H_
