#include "resman/resource_index.h"

#include <cstring>

#include "resman/search_tiers.h"

namespace kestrane {

void ResourceIndex::Build(const SearchTiers& tiers) {
  Clear();
  std::uint64_t total = 0;
  for (std::uint32_t tier = 0; tier < SearchTiers::kCount; ++tier)
    for (const SearchTiers::Mounted& mounted : tiers.Tier(tier))
      total += mounted.container->GetEncapsulatedFileCount();
  locations_.reserve(static_cast<std::size_t>(total));
  positions_.reserve(static_cast<std::size_t>(total));

  ResourceKey key;
  for (std::uint32_t tier = 0; tier < SearchTiers::kCount; ++tier) {
    const std::vector<SearchTiers::Mounted>& containers = tiers.Tier(tier);
    std::uint32_t ordinal = 0;
    for (auto it = containers.rbegin(); it != containers.rend(); ++it) {
      ResourceContainer* container = it->container;
      ++ordinal;
      for (FileIndex index = container->GetEncapsulatedFileCount(); index-- > 0;) {
        ResRef name{};
        ResType type = kInvalidResType;
        if (!container->GetEncapsulatedFileEntry(index, &name, &type)) continue;
        AssignResourceKey(type, name.ref_str, strnlen(name.ref_str, sizeof(name.ref_str)), &key);
        if (positions_.try_emplace(key, locations_.size()).second)
          locations_.push_back(ResourceLocation{container, index, tier, ordinal});
      }
    }
  }
}

void ResourceIndex::Clear() {
  positions_.clear();
  locations_.clear();
}

const ResourceLocation* ResourceIndex::Find(const ResourceKey& key) const {
  const auto found = positions_.find(key);
  return found == positions_.end() ? nullptr : &locations_[found->second];
}

const ResourceLocation* ResourceIndex::At(std::uint64_t position) const {
  return position < locations_.size() ? &locations_[position] : nullptr;
}

}  // namespace kestrane
