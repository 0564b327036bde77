// Writes the JSON form of a GFF document as source trees keep it: two
// spaces per level, "key": value, one member per line, the members of
// every object sorted by key without regard to case, a final newline.
// A rewrite keeps every byte of the original text outside the values that
// changed.
#ifndef KESTRANE_GFF_GFF_JSON_WRITER_H_
#define KESTRANE_GFF_GFF_JSON_WRITER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/hash_map.h"
#include "gff/gff_json_document.h"

namespace kestrane {

class GffReader;

// The document in this form; strings as UTF-8, or as raw Windows-1252 bytes
// when |raw_bytes|. A float is the shortest text that reads back as the
// same 32-bit value, a double the same for 64 bits, each with ".0" added
// when it has neither '.' nor an exponent.
std::string WriteGffJson(const GffJsonDocument& document, bool raw_bytes);

// What a rewrite needs of a template in JSON form: its text and, for each
// top-level field, where the field's object stands and a fingerprint of its
// value (of the value's text as WriteGffJson writes it), so that the text is
// taken only for the value it holds. A small part of the document's size.
struct GffJsonTemplateText {
  struct Field {
    std::string label;
    GffJsonSpan object;
    std::uint64_t value_print = 0;
    std::size_t indent = 0;  // of the line where the object starts
  };
  std::string text;
  bool raw_bytes = false;
  std::vector<Field> fields;  // by label; the first of a label only
};
GffJsonTemplateText MakeGffJsonTemplateText(GffJsonDocument document);

// The fingerprint of a field's value, as GffJsonTemplateText keeps it.
std::uint64_t GffJsonValuePrint(const GffJsonField& field);

// The templates in JSON form that instances of a document were refreshed
// from, by the instance list and the template's resource name: a field
// copied from one of them takes that template's text of the field.
class GffJsonTemplates {
 public:
  // |resref| in any case.
  void Add(std::string_view list_label, std::string_view resref,
           std::shared_ptr<const GffJsonTemplateText> text);
  void Add(std::string_view list_label, std::string_view resref, const GffJsonDocument& document);
  const GffJsonTemplateText* Find(std::string_view list_label, std::string_view resref) const;

 private:
  static std::string Key(std::string_view list_label, std::string_view resref);
  HashMap<std::string, std::shared_ptr<const GffJsonTemplateText>> texts_;
};

// |original|'s text with the values that differ in |changed| replaced
// (elements marked same_as_original are taken as they stand in |original|):
// a field whose value a JSON template of its instance holds takes the
// template's text, each line after the first moved by the difference in
// depth; any other changed value is written in the form above. Equal
// documents give |original|'s text unchanged. Elements of |changed| marked
// deferred are read from |deferred| (see GffJsonFromReader).
std::string RewriteGffJson(const GffJsonDocument& original, const GffJsonDocument& changed,
                           const GffJsonTemplates& templates, GffReader* deferred = nullptr);

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_JSON_WRITER_H_
