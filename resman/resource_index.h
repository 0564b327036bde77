// Which container answers for each resource key: one location per distinct
// key over all search tiers, in search order. A location's position is the
// manager's own FileIndex.
#ifndef KESTRANE_RESMAN_RESOURCE_INDEX_H_
#define KESTRANE_RESMAN_RESOURCE_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/hash_map.h"
#include "common/typed_res_ref.h"
#include "containers/resource_container.h"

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

  // Null when no container reports |name| (as given: callers pass names
  // lower-cased) of |type|.
  const ResourceLocation* Find(ResType type, std::string_view name) const;
  // Null past the end.
  const ResourceLocation* At(std::uint64_t position) const;
  std::uint64_t size() const { return locations_.size(); }

 private:
  HashMap<TypedResRef, std::size_t, TypedResRefHash> positions_;  // into locations_
  std::vector<ResourceLocation> locations_;
};

}  // namespace kestrane

#endif  // KESTRANE_RESMAN_RESOURCE_INDEX_H_
