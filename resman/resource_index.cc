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

  TypedResRef key;
  for (std::uint32_t tier = 0; tier < SearchTiers::kCount; ++tier) {
    const std::vector<SearchTiers::Mounted>& containers = tiers.Tier(tier);
    std::uint32_t ordinal = 0;
    for (auto it = containers.rbegin(); it != containers.rend(); ++it) {
      ResourceContainer* container = it->container;
      ++ordinal;
      for (FileIndex index = container->GetEncapsulatedFileCount(); index-- > 0;) {
        key = TypedResRef{};
        if (!container->GetEncapsulatedFileEntry(index, &key.name, &key.type)) continue;
        // Indexed up to the name's first zero, as a name given as text is
        // looked up.
        const std::size_t length = strnlen(key.name.ref_str, sizeof(key.name.ref_str));
        std::memset(key.name.ref_str + length, 0, sizeof(key.name.ref_str) - length);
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

const ResourceLocation* ResourceIndex::Find(ResType type, std::string_view name) const {
  TypedResRef key;
  if (!MakeTypedResRef(type, name, &key)) return nullptr;
  const auto found = positions_.find(key);
  return found == positions_.end() ? nullptr : &locations_[found->second];
}

const ResourceLocation* ResourceIndex::At(std::uint64_t position) const {
  return position < locations_.size() ? &locations_[position] : nullptr;
}

}  // namespace kestrane
