#include "resman/search_tiers.h"

#include <utility>

void SearchTiers::Mount(SearchTier tier, std::unique_ptr<ResourceContainer> container) {
  ResourceContainer* pointer = container.get();
  tiers_[tier].push_back(Mounted{pointer, std::move(container)});
}

void SearchTiers::MountBorrowed(SearchTier tier, ResourceContainer* container) {
  tiers_[tier].push_back(Mounted{container, nullptr});
}

void SearchTiers::Clear() {
  for (std::vector<Mounted>& tier : tiers_) tier.clear();
}
