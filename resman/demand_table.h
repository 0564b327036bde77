// The manager's demanded resources by key, behind one lock: areas are
// refreshed on several threads at once, and demands of one resource are
// counted in order.
#ifndef KESTRANE_RESMAN_DEMAND_TABLE_H_
#define KESTRANE_RESMAN_DEMAND_TABLE_H_

#include <cstdint>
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

  // The entries, locked while |lock| lives.
  Entries& Locked(std::unique_lock<std::mutex>* lock) {
    *lock = std::unique_lock<std::mutex>(mutex_);
    return entries_;
  }

  // Every entry in key order, leaving the table empty.
  std::vector<std::pair<ResourceKey, DemandEntry>> TakeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<ResourceKey, DemandEntry>> all(entries_.begin(), entries_.end());
    entries_.clear();
    return all;
  }

 private:
  std::mutex mutex_;
  Entries entries_;
};

}  // namespace kestrane

#endif  // KESTRANE_RESMAN_DEMAND_TABLE_H_
