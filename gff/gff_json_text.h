// The game's text is Windows-1252 bytes; JSON files hold UTF-8 or, as some
// converters leave them, the raw Windows-1252 bytes. The conversion both
// ways is a bijection on all 256 byte values: the five bytes that
// Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for
// the C1 control characters of the same number, so any byte string (a VOID
// value too) survives a round trip.
#ifndef KESTRANE_GFF_GFF_JSON_TEXT_H_
#define KESTRANE_GFF_GFF_JSON_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrane {

// Whether |bytes| is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// The character that a Windows-1252 byte stands for.
char32_t Windows1252ToCodePoint(unsigned char byte);

// The Windows-1252 byte of a character: a character of the table gives its
// byte, any other below U+0100 gives the byte of that number (text that a
// converter took for Latin-1), anything else '?'.
unsigned char CodePointToWindows1252(char32_t code_point);

// Appends |code_point| in UTF-8.
void AppendUtf8(char32_t code_point, std::string* out);

// Appends |text| (Windows-1252) as the contents of a JSON string, without
// the quotes: '"', '\\' and bytes below 0x20 escaped, every other byte as
// UTF-8, or as itself when |raw_bytes|.
void AppendJsonStringText(std::string_view text, bool raw_bytes, std::string* out);

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_JSON_TEXT_H_
