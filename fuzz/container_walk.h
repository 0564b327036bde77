// What the resource manager does with a container, for the archive
// harnesses: list every entry, then extract each the way the manager
// extracts a demanded resource, and look each up by name.
#ifndef KESTRANE_FUZZ_CONTAINER_WALK_H_
#define KESTRANE_FUZZ_CONTAINER_WALK_H_

#include <cstddef>

#include "containers/resource_container.h"

namespace kestrane {

namespace fuzz {

// Extracts at most |byte_budget| bytes in all, so that members that claim
// gigabytes (or inflate to them) are sampled rather than read whole.
void WalkContainer(ResourceContainer& container, std::size_t byte_budget);

}  // namespace fuzz

}  // namespace kestrane

#endif  // KESTRANE_FUZZ_CONTAINER_WALK_H_
