// Which container answers for each resource key: one location per distinct
// key over all search tiers, in search order. A location's position is the
// manager's own FileIndex.
#ifndef KESTRANE_RESMAN_RESOURCE_INDEX_H_
#define KESTRANE_RESMAN_RESOURCE_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "containers/resource_container.h"
#include "resman/resource_key.h"

namespace kestrane {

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
  const ResourceLocation* Find(ResType type, std::string_view name) const;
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

  // A key as the containers report it: a name of at most 32 characters
  // and a type, kept whole, so that building the index forms no key text
  // (nor allocates one) for each of the tens of thousands of entries.
  struct StoredKey {
    ResType type = 0;
    std::uint8_t length = 0;
    char name[32] = {};
    std::string_view Name() const { return std::string_view(name, length); }
  };

  // The place that holds the key, or the free place where it would go.
  std::size_t SlotOf(ResType type, std::string_view name, std::size_t hash) const;

  std::vector<Slot> slots_;      // a power of two of them, at most half in use; empty when cleared
  std::vector<StoredKey> keys_;  // beside locations_
  std::vector<ResourceLocation> locations_;
};

}  // namespace kestrane

#endif  // KESTRANE_RESMAN_RESOURCE_INDEX_H_
