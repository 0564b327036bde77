// Area files of a module kept as a JSON source tree: the refreshed tree is
// saved as the JSON text of the file it replaces, changed only where values
// changed.
#ifndef KESTRANE_APP_AREA_JSON_FORM_H_
#define KESTRANE_APP_AREA_JSON_FORM_H_

#include <memory>
#include <string>

#include "app/area_record.h"
#include "common/hash_map.h"
#include "gff/gff_json_document.h"
#include "gff/gff_json_writer.h"
#include "gff/gff_writer.h"

namespace kestrane {

class TemplateCache;

// Whether |path| names a file in JSON form (its name ends in ".json", in any
// letter case).
bool IsJsonFormPath(const std::string& path);

// The JSON text of the templates that areas were refreshed from, as the
// run's template cache read it once; shared by the workers.
class JsonTemplateTexts {
 public:
  explicit JsonTemplateTexts(TemplateCache* cache) : cache_(cache) {}
  // Null when the template is not in JSON form or does not read.
  std::shared_ptr<const GffJsonTemplateText> Find(const std::string& name, ResType type);

 private:
  TemplateCache* cache_;
};

// The new text of the JSON file at |path|, read as |original|, for |tree|
// (let go of as soon as it is read), in which only the elements of the
// instance lists that |chosen_elements| names (by list label, in order) may
// differ from |original|: fields copied from a template that is itself in
// JSON form take that template's text.
// Throws std::runtime_error naming the file when the tree has no JSON form.
std::string AreaJsonText(std::unique_ptr<GffWriter> tree, const GffJsonDocument& original,
                         const HashMap<std::string, std::vector<std::uint32_t>>& chosen_elements,
                         const std::string& path, const AreaRecord& record,
                         JsonTemplateTexts* template_texts);

}  // namespace kestrane

#endif  // KESTRANE_APP_AREA_JSON_FORM_H_
