// Area files of a module kept as a JSON source tree: the refreshed tree is
// saved as the JSON text of the file it replaces, changed only where values
// changed.
#ifndef KESTRANE_APP_AREA_JSON_FORM_H_
#define KESTRANE_APP_AREA_JSON_FORM_H_

#include <string>

#include "app/area_record.h"
#include "gff/gff_writer.h"

namespace kestrane {

class ResourceManager;

// Whether |path| names a file in JSON form (its name ends in ".json", in any
// letter case).
bool IsJsonFormPath(const std::string& path);

// The new text of the JSON file at |path| for |tree|: fields copied from a
// template that is itself in JSON form take that template's text. Throws
// std::runtime_error naming the file when it cannot be read or the tree
// has no JSON form.
std::string AreaJsonText(GffWriter& tree, const std::string& path, const AreaRecord& record,
                         ResourceManager* manager);

}  // namespace kestrane

#endif  // KESTRANE_APP_AREA_JSON_FORM_H_
