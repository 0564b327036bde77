// A GFF document in the JSON form that builders keep under version control:
// one object per file with "__data_type" and a member per top-level field,
// each field an object {"type": ..., "value": ...}. The document keeps the
// text it was read from and where each field stands in it, so that a
// rewrite can leave every byte of an unchanged value as it was.
#ifndef KESTRANE_GFF_GFF_JSON_DOCUMENT_H_
#define KESTRANE_GFF_GFF_JSON_DOCUMENT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrane {

// Bytes [begin, end) of a document's text.
struct GffJsonSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct GffJsonStruct;

struct GffJsonField {
  std::string label;  // Windows-1252, at most 16 bytes
  std::uint32_t type = 0;
  // Integers as their 64-bit two's complement, a float's or double's bit
  // pattern, a CExoLocString's STRREF (0xFFFFFFFF: none).
  std::uint64_t bits = 0;
  // CExoString, CResRef and VOID values, in Windows-1252.
  std::string text;
  // CExoLocString substrings: substring id and text.
  std::vector<std::pair<std::uint32_t, std::string>> substrings;
  // A struct field's one struct, or a list's elements.
  std::vector<GffJsonStruct> structs;
  // In the text: from the member's key to the end of the field's object,
  // the field's object, and the "value" member's value. Empty for a field
  // that was not read from text.
  GffJsonSpan member;
  GffJsonSpan object;
  GffJsonSpan value;
};

struct GffJsonStruct {
  std::uint32_t id = 0;
  std::vector<GffJsonField> fields;  // in the text's order
  GffJsonSpan object;
  // An element of a top-level list that was not read, being the same as the
  // element in the same place of the original document's list (see
  // GffJsonFromReader); it holds nothing else.
  bool same_as_original = false;
  // An element of a top-level list left unread in the GFF file that the
  // document was read from (see GffJsonFromReader's |defer|): the element
  // in its place of the list that is field |gff_field| of the file's root.
  bool deferred = false;
  std::uint32_t gff_field = 0;
};

struct GffJsonDocument {
  std::string text;
  // The text's strings are raw Windows-1252 bytes rather than UTF-8.
  bool raw_bytes = false;
  std::string file_type;  // four characters, e.g. "GIT "
  GffJsonStruct root;
  // The elements of the root's lists hold only their `object` span (see
  // ReadGffJsonOutline).
  bool outline = false;
};

// Which document of a JSON file a reader leaves: whole, or an outline
// (see ReadGffJsonOutline).
enum class GffJsonForm { kWhole, kOutline };

// The JSON name of a field type ("byte", ..., "list"); null for a type the
// form has no name for.
const char* GffJsonTypeName(std::uint32_t type);
// The type of a JSON type name; false for an unknown name.
bool GffJsonTypeFromName(std::string_view name, std::uint32_t* type);

// Whether two fields hold the same label, type and value, nested structs
// and lists included; where they stand in a text does not matter.
bool GffJsonFieldsEqual(const GffJsonField& a, const GffJsonField& b);
bool GffJsonStructsEqual(const GffJsonStruct& a, const GffJsonStruct& b);

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_JSON_DOCUMENT_H_
