// Reads the JSON form of a GFF document. Strings are read as UTF-8 when the
// whole text is valid UTF-8 and as raw Windows-1252 bytes otherwise; no
// byte makes the read fail. Each field's place in the text and each
// number's own text are kept (see GffJsonDocument).
#ifndef KESTRANE_GFF_GFF_JSON_READER_H_
#define KESTRANE_GFF_GFF_JSON_READER_H_

#include <memory>
#include <string>

#include "gff/gff_json_document.h"

namespace kestrane {

// Deepest nesting of structs and lists that is read.
inline constexpr int kGffJsonMaxDepth = 64;

// Throws std::runtime_error "line L, column C: what was wrong" for text
// that is not JSON or not a GFF document in this form.
GffJsonDocument ReadGffJson(std::string text);

// The same, read as an outline: each element of a top-level list (an
// area's instances) holds only where its object stands, and is read whole
// by GffJsonElementReader when needed; a small part of the whole document's
// size. The elements are only passed over here (GffJsonTextToGffBytes reads
// them all); bad text outside them gives the message that ReadGffJson
// gives. Text whose elements cannot be placed so gives the whole document.
GffJsonDocument ReadGffJsonOutline(std::string text);

// Reads the elements of an outline's top-level lists whole, one at a time.
class GffJsonElementReader {
 public:
  // |outline| must outlive the reader.
  explicit GffJsonElementReader(const GffJsonDocument& outline);
  ~GffJsonElementReader();
  GffJsonElementReader(const GffJsonElementReader&) = delete;
  GffJsonElementReader& operator=(const GffJsonElementReader&) = delete;
  // |element| (of the outline's top-level lists) whole, its spans in the
  // outline's text; valid until the next Read. A document that is no
  // outline gives |element| itself.
  const GffJsonStruct& Read(const GffJsonStruct& element);

 private:
  struct Reading;
  std::unique_ptr<Reading> reading_;
};

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_JSON_READER_H_
