#include "resman/resource_index.h"

#include <cstring>
#include <functional>

#include "resman/search_tiers.h"

namespace kestrane {

namespace {

std::size_t HashKey(ResType type, std::string_view name) {
  return std::hash<std::string_view>()(name) ^ (std::size_t{type} * 0x9E3779B97F4A7C15u);
}

// The type and name of a key text ("2023Tarea001"); false for a text that
// no type and name form, which names nothing in the index.
bool ParseKey(const ResourceKey& key, ResType* type, std::string_view* name) {
  const std::size_t separator = key.find('T');
  // At most five digits, without a leading zero, as the decimal type is written.
  if (separator == std::string::npos || separator == 0 || separator > 5) return false;
  if (key[0] == '0' && separator > 1) return false;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < separator; ++i) {
    if (key[i] < '0' || key[i] > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(key[i] - '0');
  }
  if (value > 0xFFFF) return false;
  *type = static_cast<ResType>(value);
  *name = std::string_view(key).substr(separator + 1);
  return true;
}

}  // namespace

void ResourceIndex::Build(const SearchTiers& tiers) {
  Clear();
  std::uint64_t total = 0;
  for (std::uint32_t tier = 0; tier < SearchTiers::kCount; ++tier)
    for (const SearchTiers::Mounted& mounted : tiers.Tier(tier))
      total += mounted.container->GetEncapsulatedFileCount();
  locations_.reserve(static_cast<std::size_t>(total));
  keys_.reserve(static_cast<std::size_t>(total));
  std::size_t slots = 2;
  while (slots < 2 * total) slots *= 2;
  slots_.resize(slots);

  for (std::uint32_t tier = 0; tier < SearchTiers::kCount; ++tier) {
    const std::vector<SearchTiers::Mounted>& containers = tiers.Tier(tier);
    std::uint32_t ordinal = 0;
    for (auto it = containers.rbegin(); it != containers.rend(); ++it) {
      ResourceContainer* container = it->container;
      ++ordinal;
      for (FileIndex index = container->GetEncapsulatedFileCount(); index-- > 0;) {
        ResRef name{};
        ResType type = InvalidResType;
        if (!container->GetEncapsulatedFileEntry(index, &name, &type)) continue;
        const std::string_view text(name.ref_str, strnlen(name.ref_str, sizeof(name.ref_str)));
        const std::size_t hash = HashKey(type, text);
        Slot& slot = slots_[SlotOf(type, text, hash)];
        if (slot.position != kFree) continue;
        slot.hash = static_cast<std::uint32_t>(hash);
        slot.position = static_cast<std::uint32_t>(locations_.size());
        StoredKey& key = keys_.emplace_back();
        key.type = type;
        key.length = static_cast<std::uint8_t>(text.size());
        text.copy(key.name, text.size());
        locations_.push_back(ResourceLocation{container, index, tier, ordinal});
      }
    }
  }
}

void ResourceIndex::Clear() {
  slots_.clear();
  keys_.clear();
  locations_.clear();
}

std::size_t ResourceIndex::SlotOf(ResType type, std::string_view name, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const auto short_hash = static_cast<std::uint32_t>(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.position == kFree) return i;
    if (slot.hash != short_hash) continue;
    const StoredKey& key = keys_[slot.position];
    if (key.type == type && key.Name() == name) return i;
  }
}

const ResourceLocation* ResourceIndex::Find(const ResourceKey& key) const {
  ResType type = 0;
  std::string_view name;
  if (!ParseKey(key, &type, &name)) return nullptr;
  return Find(type, name);
}

const ResourceLocation* ResourceIndex::Find(ResType type, std::string_view name) const {
  if (slots_.empty() || name.size() > sizeof(StoredKey::name)) return nullptr;
  const Slot& slot = slots_[SlotOf(type, name, HashKey(type, name))];
  return slot.position == kFree ? nullptr : &locations_[slot.position];
}

const ResourceLocation* ResourceIndex::At(std::uint64_t position) const {
  return position < locations_.size() ? &locations_[position] : nullptr;
}

}  // namespace kestrane
