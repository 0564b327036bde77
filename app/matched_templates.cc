#include "app/matched_templates.h"

#include <algorithm>

#include "app/template_choice.h"

namespace kestrane {

bool MatchedTemplates::Types::Has(ResType wanted) const {
  return type == wanted || std::find(more.begin(), more.end(), wanted) != more.end();
}

void MatchedTemplates::Add(const AreaRecord& area) {
  for (const auto& [name, type] : area.matched_templates) {
    const auto [found, added] = names_.try_emplace(name, Types{type, {}});
    if (!added && !found->second.Has(type)) found->second.more.push_back(type);
  }
  ++areas_;
}

bool MatchedTemplates::MatchedAny(const std::string& option) const {
  const auto [option_name, option_type] = TemplateChoice::NameOf(option);
  if (TemplateChoice::IsPattern(option_name)) {
    const TemplateChoice choice({option});
    for (const auto& [name, types] : names_) {
      if (choice.IsChosen(name, types.type)) return true;
      for (ResType type : types.more) {
        if (choice.IsChosen(name, type)) return true;
      }
    }
    return false;
  }
  const auto found = names_.find(option_name);
  return found != names_.end() &&
         (option_type == kInvalidResType || found->second.Has(option_type));
}

}  // namespace kestrane
