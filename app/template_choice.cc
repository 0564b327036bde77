#include "app/template_choice.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/ascii.h"
#include "platform/directory.h"

namespace kestrane {

bool TemplateChoice::IsPattern(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c == '*' || c == '?'; });
}

// "guard01.utc" is the name guard01 for templates of type utc. A name without
// a dot, or whose last dot is followed by no resource type's extension,
// stands whole, for every type.
std::pair<std::string, ResType> TemplateChoice::NameOf(const std::string& given) {
  std::string name = AsciiLowerCase(given);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {std::move(name), kInvalidResType};
  const ResType type = ExtToResType(name.c_str() + dot + 1);
  if (type == kInvalidResType) return {std::move(name), kInvalidResType};
  name.resize(dot);
  return {std::move(name), type};
}

TemplateChoice::TemplateChoice(const std::vector<std::string>& template_names) {
  names_.reserve(template_names.size());
  std::unordered_set<std::string> seen_patterns;
  for (const std::string& given : template_names) {
    auto [name, type] = NameOf(given);
    if (!IsPattern(name)) {
      AddName(name, type);
    } else if (seen_patterns.insert(name + '\0' + std::to_string(type)).second) {
      patterns_.push_back({name, type});
    }
  }
}

void TemplateChoice::AddName(const std::string& name, ResType type) {
  if (name.size() > sizeof(ResRef)) return;
  Types& types = names_[name];
  if (type == kInvalidResType) {
    types.every = true;
  } else if (std::find(types.listed.begin(), types.listed.end(), type) == types.listed.end()) {
    types.listed.push_back(type);
  }
}

bool TemplateChoice::IsChosen(std::string_view name, ResType template_type) const {
  const auto found = names_.find(name);
  if (found != names_.end()) {
    const Types& types = found->second;
    if (types.every ||
        std::find(types.listed.begin(), types.listed.end(), template_type) != types.listed.end()) {
      return true;
    }
  }
  // An instance without a template name has no template for a pattern to find.
  if (name.empty() || patterns_.empty()) return false;
  const std::string text(name);
  for (const Pattern& pattern : patterns_) {
    if ((pattern.type == kInvalidResType || pattern.type == template_type) &&
        platform::MatchesWildcard(pattern.text, text)) {
      return true;
    }
  }
  return false;
}

}  // namespace kestrane
