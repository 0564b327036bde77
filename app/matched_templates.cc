#include "app/matched_templates.h"

#include <algorithm>
#include <functional>

#include "app/template_choice.h"

namespace kestrane {

namespace {

std::size_t HashName(std::string_view name) { return std::hash<std::string_view>()(name); }

}  // namespace

bool MatchedTemplates::Name::Has(ResType wanted) const {
  return type == wanted ||
         std::find(more_types.begin(), more_types.end(), wanted) != more_types.end();
}

std::size_t MatchedTemplates::SlotOf(std::string_view name, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const auto short_hash = static_cast<std::uint32_t>(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.name == kFree || (slot.hash == short_hash && names_[slot.name].text == name)) return i;
  }
}

void MatchedTemplates::Grow() {
  std::vector<Slot>(slots_.empty() ? 1024 : 2 * slots_.size()).swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t k = 0; k < names_.size(); ++k) {
    std::size_t i = hashes_[k] & mask;
    while (slots_[i].name != kFree) i = (i + 1) & mask;
    slots_[i] = {static_cast<std::uint32_t>(hashes_[k]), static_cast<std::uint32_t>(k)};
  }
}

void MatchedTemplates::Add(const AreaRecord& area) {
  for (const auto& [name, type] : area.matched_templates) {
    if (2 * (names_.size() + 1) > slots_.size()) Grow();
    const std::size_t hash = HashName(name);
    Slot& slot = slots_[SlotOf(name, hash)];
    if (slot.name == kFree) {
      slot = {static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(names_.size())};
      names_.push_back({name, type, {}});
      hashes_.push_back(hash);
    } else if (Name& known = names_[slot.name]; !known.Has(type)) {
      known.more_types.push_back(type);
    }
  }
  ++areas_;
}

const MatchedTemplates::Name* MatchedTemplates::Find(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  const Slot& slot = slots_[SlotOf(name, HashName(name))];
  return slot.name == kFree ? nullptr : &names_[slot.name];
}

bool MatchedTemplates::MatchedAny(const std::string& option) const {
  const auto [option_name, option_type] = TemplateChoice::NameOf(option);
  if (TemplateChoice::IsPattern(option_name)) {
    const TemplateChoice choice({option});
    for (const Name& name : names_) {
      if (choice.IsChosen(name.text, name.type)) return true;
      for (ResType type : name.more_types) {
        if (choice.IsChosen(name.text, type)) return true;
      }
    }
    return false;
  }
  const Name* found = Find(option_name);
  return found != nullptr && (option_type == InvalidResType || found->Has(option_type));
}

}  // namespace kestrane
