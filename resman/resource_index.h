// Which container answers for each resource key: one location per distinct
// key over all search tiers, in search order. A location's position is the
// manager's own FileIndex.
#ifndef KESTRANE_RESMAN_RESOURCE_INDEX_H_
#define KESTRANE_RESMAN_RESOURCE_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "containers/resource_container.h"
#include "resman/resource_key.h"

class SearchTiers;

struct ResourceLocation {
  ResourceContainer* container = nullptr;
  FileIndex index = 0;  // inside the container
  std::uint32_t tier = 0;
  std::uint32_t ordinal = 0;  // place in the tier from its end, from 1
};

class ResourceIndex {
 public:
  // Replaces the index with one over |tiers|: the first container in search
  // order to report a key answers for it; within a container the highest
  // index first.
  void Build(const SearchTiers& tiers);
  void Clear();

  // Null when no container reports the key.
  const ResourceLocation* Find(const ResourceKey& key) const;
  // Null past the end.
  const ResourceLocation* At(std::uint64_t position) const;
  std::uint64_t size() const { return locations_.size(); }

 private:
  // One place of the open-addressed table over the keys: part of the key's
  // hash beside the key's position, so that a lookup reads one place and,
  // when the hash agrees, the key and its location; a node map reads a
  // bucket, the node before, the node and only then the key.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t position = kFree;
  };
  static constexpr std::uint32_t kFree = 0xFFFFFFFFu;

  // The place that holds |key|, or the free place where it would go.
  std::size_t SlotOf(const ResourceKey& key, std::size_t hash) const;

  std::vector<Slot> slots_;  // a power of two of them, at most half in use; empty when cleared
  std::vector<ResourceKey> keys_;  // beside locations_
  std::vector<ResourceLocation> locations_;
};

#endif  // KESTRANE_RESMAN_RESOURCE_INDEX_H_
