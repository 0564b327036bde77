// Refreshing the placed instances of one area from their templates.
#ifndef KESTRANE_APP_AREA_REFRESH_H_
#define KESTRANE_APP_AREA_REFRESH_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/res_ref.h"

class GffReaderStruct;
class GffWriterStruct;
class ResourceManager;
class TemplateCache;
class TemplateChoice;
class TextOutput;

// Refreshes every instance of the kinds in |object_type_mask| whose template
// is chosen by |templates| and rewrites the area's .git. Problems with one
// instance are logged as warnings; anything else throws. Returns true when
// the rewritten .git was saved into the module; false when it could not be
// written (the warning is logged) or lies inside an archive.
bool RefreshAreaInstances(const ResRef& area, ResourceManager* manager, TextOutput* log,
                          std::uint32_t object_type_mask, const TemplateChoice& templates,
                          const std::vector<std::string>& excluded_fields,
                          TemplateCache* template_cache = nullptr);

// Replaces each top-level field of |instance_out| that the instance had when
// read by the template's copy, except the excluded labels. Throws on
// failure, leaving |instance_out| as it was.
void CopyTemplateFields(const GffReaderStruct& template_struct, const GffReaderStruct& instance_in,
                        GffWriterStruct* instance_out,
                        const std::vector<std::string>& excluded_fields);

#endif  // KESTRANE_APP_AREA_REFRESH_H_
