#include "app/template_choice.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/ascii.h"
#include "platform/directory.h"

namespace {

bool IsPattern(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// "guard01.utc" is the name guard01 for templates of type utc. A name without
// a dot, or whose last dot is followed by no resource type's extension,
// stands whole, for every type.
std::pair<std::string, ResType> SplitExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {name, InvalidResType};
  const ResType type = ExtToResType(name.c_str() + dot + 1);
  if (type == InvalidResType) return {name, InvalidResType};
  return {name.substr(0, dot), type};
}

}  // namespace

TemplateChoice::TemplateChoice(const std::vector<std::string>& template_names) {
  names_.reserve(template_names.size());
  std::unordered_set<std::string> seen_patterns;
  for (const std::string& given : template_names) {
    auto [name, type] = SplitExtension(AsciiLowerCase(given));
    if (!IsPattern(name)) {
      AddName(name, type);
    } else if (seen_patterns.insert(name + '\0' + std::to_string(type)).second) {
      patterns_.push_back({name, type});
    }
  }
}

void TemplateChoice::AddName(const std::string& name, ResType type) {
  Types& types = names_[name];
  if (type == InvalidResType) {
    types.every = true;
  } else if (std::find(types.listed.begin(), types.listed.end(), type) == types.listed.end()) {
    types.listed.push_back(type);
  }
}

bool TemplateChoice::IsChosen(const std::string& name, ResType template_type) const {
  const auto found = names_.find(name);
  if (found != names_.end()) {
    const Types& types = found->second;
    if (types.every ||
        std::find(types.listed.begin(), types.listed.end(), template_type) != types.listed.end()) {
      return true;
    }
  }
  // An instance without a template name has no template for a pattern to find.
  if (name.empty()) return false;
  for (const Pattern& pattern : patterns_) {
    if ((pattern.type == InvalidResType || pattern.type == template_type) &&
        platform::MatchesWildcard(pattern.text, name)) {
      return true;
    }
  }
  return false;
}
