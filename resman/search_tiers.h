// The seven search tiers of mounted containers, each in mount order. The
// tiers are the one owner of the containers the manager created; the
// caller's own containers (tiers 0 and 6) are only pointed to.
#ifndef KESTRANE_RESMAN_SEARCH_TIERS_H_
#define KESTRANE_RESMAN_SEARCH_TIERS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "containers/directory_container.h"
#include "containers/resource_container.h"

namespace kestrane {

// A lower tier wins over a higher one; within a tier the container mounted
// last wins.
enum SearchTier : std::uint32_t {
  kFrontTier = 0,      // the caller's, searched first
  kErfLongTier = 1,    // module and hak archives with 32-character names
  kErfShortTier = 2,   // the same with 16-character names (first game)
  kDirectoryTier = 3,  // directory containers only
  kZipTier = 4,        // the Data directories' zip archives
  kKeyTier = 5,        // KEY archives with their BIF files
  kBackTier = 6,       // the caller's, searched last
};

class SearchTiers {
 public:
  static constexpr std::uint32_t kCount = 7;

  struct Mounted {
    ResourceContainer* container = nullptr;
    std::unique_ptr<ResourceContainer> owned;  // empty for a caller's container
    std::string source;  // the file or directory it reads; empty for a caller's
  };

  void Mount(SearchTier tier, std::unique_ptr<ResourceContainer> container,
             std::string source = std::string());
  // |container| stays the caller's and must outlive its mount.
  void MountBorrowed(SearchTier tier, ResourceContainer* container);
  // Destroys the owned containers.
  void Clear();
  // Moves the directory tier's own containers out, in mount order, leaving
  // their places empty; for a load that mounts them again.
  std::vector<std::unique_ptr<DirectoryContainer>> TakeDirectories();

  const std::vector<Mounted>& Tier(std::uint32_t tier) const { return tiers_[tier]; }
  // The source of a mounted container; empty when it has none or is not mounted.
  std::string SourceOf(const ResourceContainer* container) const;

 private:
  std::vector<Mounted> tiers_[kCount];
};

}  // namespace kestrane

#endif  // KESTRANE_RESMAN_SEARCH_TIERS_H_
