#include "resman/resource_index.h"

#include <cstring>
#include <functional>

#include "resman/search_tiers.h"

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

  ResourceKey key;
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
        AssignResourceKey(type, name.ref_str, strnlen(name.ref_str, sizeof(name.ref_str)), &key);
        const std::size_t hash = std::hash<ResourceKey>()(key);
        Slot& slot = slots_[SlotOf(key, hash)];
        if (slot.position != kFree) continue;
        slot.hash = static_cast<std::uint32_t>(hash);
        slot.position = static_cast<std::uint32_t>(locations_.size());
        keys_.push_back(key);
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

std::size_t ResourceIndex::SlotOf(const ResourceKey& key, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const auto short_hash = static_cast<std::uint32_t>(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.position == kFree || (slot.hash == short_hash && keys_[slot.position] == key))
      return i;
  }
}

const ResourceLocation* ResourceIndex::Find(const ResourceKey& key) const {
  if (slots_.empty()) return nullptr;
  const Slot& slot = slots_[SlotOf(key, std::hash<ResourceKey>()(key))];
  return slot.position == kFree ? nullptr : &locations_[slot.position];
}

const ResourceLocation* ResourceIndex::At(std::uint64_t position) const {
  return position < locations_.size() ? &locations_[position] : nullptr;
}
