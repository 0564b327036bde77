// Reads the JSON form of a GFF document. Strings are read as UTF-8 when the
// whole text is valid UTF-8 and as raw Windows-1252 bytes otherwise; no
// byte makes the read fail. Each field's place in the text and each
// number's own text are kept (see GffJsonDocument).
#ifndef KESTRANE_GFF_GFF_JSON_READER_H_
#define KESTRANE_GFF_GFF_JSON_READER_H_

#include <string>

#include "gff/gff_json_document.h"

namespace kestrane {

// Deepest nesting of structs and lists that is read.
inline constexpr int kGffJsonMaxDepth = 64;

// Throws std::runtime_error "line L, column C: what was wrong" for text
// that is not JSON or not a GFF document in this form.
GffJsonDocument ReadGffJson(std::string text);

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_JSON_READER_H_
