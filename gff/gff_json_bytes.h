// Between the JSON form of a GFF document and GFF V3.2 bytes: the bytes
// that GffReader reads, and the document that a GFF file holds.
#ifndef KESTRANE_GFF_GFF_JSON_BYTES_H_
#define KESTRANE_GFF_GFF_JSON_BYTES_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/hash_map.h"
#include "gff/gff_json_document.h"
#include "gff/gff_reader.h"

namespace kestrane {

// The document as a GFF V3.2 file, blocks in file order after the header,
// structs in depth-first order. Throws std::runtime_error when the
// document is too large for the format's 32-bit sizes.
std::vector<std::uint8_t> GffJsonToGffBytes(const GffJsonDocument& document);

// The document that an open GFF file holds, with no text; throws
// std::runtime_error naming what could not be read, and on nesting deeper
// than kGffJsonMaxDepth.
GffJsonDocument GffJsonFromReader(GffReader& reader);

// The same for a file that is |original| with only some elements of its
// top-level lists changed: of a list whose label stands once among the
// top-level fields of both, with as many elements in both, only the
// elements that |changed| names (by list label, sorted element numbers)
// are read; the others are marked same_as_original. For RewriteGffJson.
// With |defer|, the elements that |changed| names are not read here
// either but marked deferred: RewriteGffJson then reads them one at a time
// from |reader|, which must last until then.
GffJsonDocument GffJsonFromReader(GffReader& reader, const GffJsonDocument& original,
                                  const HashMap<std::string, std::vector<std::uint32_t>>& changed,
                                  bool defer = false);

// Element |k| of the list in field |field| of the root of |reader|'s file,
// read whole into |*out| (which may hold an element read before); throws
// std::runtime_error when there is none.
void ReadGffJsonElement(GffReader& reader, std::uint32_t field, std::uint32_t k,
                        GffJsonStruct* out);

// The GFF bytes of a GFF document's JSON text, read as an outline (see
// ReadGffJsonOutline), so that the whole document is never held; the
// outline (the whole document for text whose elements could not be placed
// so) is left in |*outline| when given. Throws std::runtime_error
// "line L, column C: what was wrong" for a text that is not one.
std::vector<std::uint8_t> GffJsonTextToGffBytes(std::string text,
                                                GffJsonDocument* outline = nullptr);

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_JSON_BYTES_H_
