#include "resman/search_tiers.h"

#include <utility>

namespace kestrane {

void SearchTiers::Mount(SearchTier tier, std::unique_ptr<ResourceContainer> container,
                        std::string source) {
  // Taken before the move below empties |container|.
  ResourceContainer* pointer = container.get();
  tiers_[tier].push_back(Mounted{pointer, std::move(container), std::move(source)});
}

std::string SearchTiers::SourceOf(const ResourceContainer* container) const {
  for (const std::vector<Mounted>& tier : tiers_) {
    for (const Mounted& mounted : tier) {
      if (mounted.container == container) return mounted.source;
    }
  }
  return std::string();
}

void SearchTiers::MountBorrowed(SearchTier tier, ResourceContainer* container) {
  tiers_[tier].push_back(Mounted{container, nullptr, std::string()});
}

std::vector<std::unique_ptr<DirectoryContainer>> SearchTiers::TakeDirectories() {
  std::vector<std::unique_ptr<DirectoryContainer>> directories;
  for (Mounted& mounted : tiers_[kDirectoryTier]) {
    if (!mounted.owned) continue;
    // The directory tier holds directory containers only.
    directories.emplace_back(static_cast<DirectoryContainer*>(mounted.owned.release()));
    mounted.container = nullptr;
  }
  // The released entries own nothing now, so this destroys none of the directories handed out.
  tiers_[kDirectoryTier].clear();
  return directories;
}

void SearchTiers::Clear() {
  for (std::vector<Mounted>& tier : tiers_) tier.clear();
}

}  // namespace kestrane
