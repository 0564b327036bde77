// The search tiers as the owner of the manager's containers: what they own
// goes with them, what a caller lent them stays the caller's.
#include "resman/search_tiers.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "support/resman/listed_container.h"

namespace kestrane {

namespace restest {
namespace {

// An empty container that reports its destruction.
class CountedContainer : public ListedContainer {
 public:
  explicit CountedContainer(int* destroyed) : destroyed_(destroyed) {}
  ~CountedContainer() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

std::vector<ResourceContainer*> Containers(const SearchTiers& tiers, std::uint32_t tier) {
  std::vector<ResourceContainer*> containers;
  for (const SearchTiers::Mounted& mounted : tiers.Tier(tier))
    containers.push_back(mounted.container);
  return containers;
}

TEST(SearchTiersTest, OwnsWhatItMountsAndLeavesTheCallersContainers) {
  int owned_destroyed = 0;
  int lent_destroyed = 0;
  CountedContainer front(&lent_destroyed);
  CountedContainer back(&lent_destroyed);
  {
    SearchTiers tiers;
    auto first = std::make_unique<CountedContainer>(&owned_destroyed);
    auto second = std::make_unique<CountedContainer>(&owned_destroyed);
    ResourceContainer* first_pointer = first.get();
    ResourceContainer* second_pointer = second.get();
    tiers.MountBorrowed(kFrontTier, &front);
    tiers.Mount(kDirectoryTier, std::move(first));
    tiers.Mount(kDirectoryTier, std::move(second));
    tiers.MountBorrowed(kBackTier, &back);
    tiers.Mount(kZipTier, std::make_unique<CountedContainer>(&owned_destroyed));

    EXPECT_EQ(Containers(tiers, kFrontTier), std::vector<ResourceContainer*>{&front});
    EXPECT_EQ(Containers(tiers, kDirectoryTier),
              (std::vector<ResourceContainer*>{first_pointer, second_pointer}));
    EXPECT_EQ(Containers(tiers, kBackTier), std::vector<ResourceContainer*>{&back});
    EXPECT_TRUE(Containers(tiers, kErfLongTier).empty());

    tiers.Clear();
    EXPECT_EQ(owned_destroyed, 3);
    for (std::uint32_t tier = 0; tier < SearchTiers::kCount; ++tier)
      EXPECT_TRUE(tiers.Tier(tier).empty());

    tiers.Mount(kKeyTier, std::make_unique<CountedContainer>(&owned_destroyed));
  }
  // The tiers' own destruction takes what is still mounted.
  EXPECT_EQ(owned_destroyed, 4);
  EXPECT_EQ(lent_destroyed, 0);
}

}  // namespace
}  // namespace restest

}  // namespace kestrane
