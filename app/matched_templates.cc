#include "app/matched_templates.h"

#include <functional>
#include <string_view>

#include "app/template_choice.h"

namespace {

std::size_t HashName(std::string_view name) { return std::hash<std::string_view>()(name); }

std::size_t HashPair(std::string_view name, ResType type) {
  return HashName(name) ^ (std::size_t{type} * 0x9E3779B97F4A7C15u);
}

}  // namespace

template <typename Key>
std::size_t MatchedTemplates::KeySet<Key>::SlotOf(const Key& key, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const auto short_hash = static_cast<std::uint32_t>(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.key == kFree || (slot.hash == short_hash && keys_[slot.key] == key)) return i;
  }
}

template <typename Key>
void MatchedTemplates::KeySet<Key>::Grow() {
  std::vector<Slot>(slots_.empty() ? 1024 : 2 * slots_.size()).swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    std::size_t i = hashes_[k] & mask;
    while (slots_[i].key != kFree) i = (i + 1) & mask;
    slots_[i] = {static_cast<std::uint32_t>(hashes_[k]), static_cast<std::uint32_t>(k)};
  }
}

template <typename Key>
void MatchedTemplates::KeySet<Key>::Insert(const Key& key, std::size_t hash) {
  if (2 * (keys_.size() + 1) > slots_.size()) Grow();
  Slot& slot = slots_[SlotOf(key, hash)];
  if (slot.key != kFree) return;
  slot = {static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(keys_.size())};
  keys_.push_back(key);
  hashes_.push_back(hash);
}

template <typename Key>
bool MatchedTemplates::KeySet<Key>::Contains(const Key& key, std::size_t hash) const {
  return !slots_.empty() && slots_[SlotOf(key, hash)].key != kFree;
}

void MatchedTemplates::Add(const AreaRecord& area) {
  for (const auto& [name, type] : area.matched_templates) {
    names_.Insert(name, HashName(name));
    pairs_.Insert({name, type}, HashPair(name, type));
  }
  ++areas_;
}

bool MatchedTemplates::MatchedAny(const std::string& option) const {
  const auto [option_name, option_type] = TemplateChoice::NameOf(option);
  if (TemplateChoice::IsPattern(option_name)) {
    const TemplateChoice choice({option});
    for (const auto& [name, type] : pairs_.keys()) {
      if (choice.IsChosen(name, type)) return true;
    }
    return false;
  }
  if (option_type == InvalidResType) return names_.Contains(option_name, HashName(option_name));
  return pairs_.Contains({option_name, option_type}, HashPair(option_name, option_type));
}
