#include "app/template_choice.h"

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <utility>

#include "platform/ascii.h"
#include "platform/directory.h"

namespace kestrane {

namespace {

std::size_t HashName(std::string_view name) { return std::hash<std::string_view>()(name); }

}  // namespace

bool TemplateChoice::IsPattern(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c == '*' || c == '?'; });
}

// "guard01.utc" is the name guard01 for templates of type utc. A name without
// a dot, or whose last dot is followed by no resource type's extension,
// stands whole, for every type.
std::pair<std::string, ResType> TemplateChoice::NameOf(const std::string& given) {
  std::string name = AsciiLowerCase(given);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {std::move(name), InvalidResType};
  const ResType type = ExtToResType(name.c_str() + dot + 1);
  if (type == InvalidResType) return {std::move(name), InvalidResType};
  name.resize(dot);
  return {std::move(name), type};
}

TemplateChoice::TemplateChoice(const std::vector<std::string>& template_names) {
  std::size_t slots = 2;
  while (slots < 2 * template_names.size()) slots *= 2;
  slots_.resize(slots);
  entries_.reserve(template_names.size());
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

// The place that holds |name|, or the free place where it would go.
std::size_t TemplateChoice::SlotOf(std::string_view name, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const auto short_hash = static_cast<std::uint32_t>(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.entry == kFree || (slot.hash == short_hash && entries_[slot.entry].Text() == name))
      return i;
  }
}

void TemplateChoice::AddName(const std::string& name, ResType type) {
  if (name.size() > sizeof(Entry::text)) return;
  const std::size_t hash = HashName(name);
  Slot& slot = slots_[SlotOf(name, hash)];
  if (slot.entry == kFree) {
    slot.hash = static_cast<std::uint32_t>(hash);
    slot.entry = static_cast<std::uint32_t>(entries_.size());
    Entry& added = entries_.emplace_back();
    added.length = static_cast<std::uint8_t>(name.size());
    name.copy(added.text, name.size());
  }
  Entry& entry = entries_[slot.entry];
  if (type == InvalidResType) {
    entry.every = true;
  } else if (std::find(entry.listed.begin(), entry.listed.end(), type) == entry.listed.end()) {
    entry.listed.push_back(type);
  }
}

bool TemplateChoice::IsChosen(std::string_view name, ResType template_type) const {
  const Slot& slot = slots_[SlotOf(name, HashName(name))];
  if (slot.entry != kFree) {
    const Entry& entry = entries_[slot.entry];
    if (entry.every ||
        std::find(entry.listed.begin(), entry.listed.end(), template_type) != entry.listed.end()) {
      return true;
    }
  }
  // An instance without a template name has no template for a pattern to find.
  if (name.empty() || patterns_.empty()) return false;
  const std::string text(name);
  for (const Pattern& pattern : patterns_) {
    if ((pattern.type == InvalidResType || pattern.type == template_type) &&
        platform::MatchesWildcard(pattern.text, text)) {
      return true;
    }
  }
  return false;
}

}  // namespace kestrane
