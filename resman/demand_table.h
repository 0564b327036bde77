// The manager's demanded resources by key. Areas are refreshed on several
// threads at once, and a demand from an archive extracts its file with the
// key's entries locked; so the table is spread over shards with a lock each:
// demands of different resources rarely wait for each other (with one lock,
// a 297-area module kept as an archive took 7-18 % longer with all workers),
// and demands of one resource are counted in order.
#ifndef KESTRANE_RESMAN_DEMAND_TABLE_H_
#define KESTRANE_RESMAN_DEMAND_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "resman/resource_key.h"

namespace kestrane {

struct DemandEntry {
  std::string path;
  std::uint32_t references = 0;  // at least 1 while the entry exists
  bool extracted = false;        // the file is deleted with the last reference
};

class DemandTable {
 public:
  using Entries = std::map<ResourceKey, DemandEntry>;

  // The entries of the key's shard, locked while |lock| lives.
  Entries& ShardOf(const ResourceKey& key, std::unique_lock<std::mutex>* lock) {
    Shard& shard = shards_[std::hash<ResourceKey>()(key) % kShards];
    *lock = std::unique_lock<std::mutex>(shard.mutex);
    return shard.entries;
  }

  // Every entry in key order, leaving the table empty; for a caller that is
  // alone with the table.
  std::vector<std::pair<ResourceKey, DemandEntry>> TakeAll() {
    Entries all;
    for (Shard& shard : shards_) {
      std::lock_guard<std::mutex> lock(shard.mutex);
      all.merge(shard.entries);
      shard.entries.clear();
    }
    return std::vector<std::pair<ResourceKey, DemandEntry>>(all.begin(), all.end());
  }

 private:
  static constexpr std::size_t kShards = 16;
  struct Shard {
    std::mutex mutex;
    Entries entries;
  };
  Shard shards_[kShards];
};

}  // namespace kestrane

#endif  // KESTRANE_RESMAN_DEMAND_TABLE_H_
