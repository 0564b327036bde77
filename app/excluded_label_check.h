// The check of the -excludefield labels' letter case, made before the first
// area is written: "tag" where the templates say "Tag" would otherwise let
// every Tag be overwritten, and the hint would come only after the files.
#ifndef KESTRANE_APP_EXCLUDED_LABEL_CHECK_H_
#define KESTRANE_APP_EXCLUDED_LABEL_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kestrane {

class GffReaderStruct;
class ResourceManager;
class TemplateCache;
class TemplateChoice;

// Reads the chosen templates that the instances of the module's areas name
// into |cache| (which the refresh then uses), until every excluded label
// has been seen as it is written in one of them. Throws, naming both, when
// a label is in none of them but one has it in another letter case. An
// area or template that cannot be read is left to the refresh, which
// reports it in its turn. |module_info| is the module information's root;
// the areas are read on up to |jobs| threads.
void CheckExcludedLabelCase(const GffReaderStruct& module_info, ResourceManager* manager,
                            std::uint32_t object_type_mask, const TemplateChoice& templates,
                            const std::vector<std::string>& excluded_fields, unsigned jobs,
                            TemplateCache* cache);

}  // namespace kestrane

#endif  // KESTRANE_APP_EXCLUDED_LABEL_CHECK_H_
