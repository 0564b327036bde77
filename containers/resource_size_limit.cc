#include "containers/resource_size_limit.h"

#include <algorithm>
#include <iterator>

namespace kestrane {

namespace {

// The template types of the placed object kinds.
constexpr ResType kTemplateTypes[] = {2025, 2027, 2032, 2035, 2040, 2042, 2044,
                                      2051, 2058, 3001, 3003, 3005, 3011};

}  // namespace

bool WithinSizeLimit(ResType type, std::uint64_t size) {
  if (size <= kMaxTemplateSize) return true;
  return std::find(std::begin(kTemplateTypes), std::end(kTemplateTypes), type) ==
         std::end(kTemplateTypes);
}

bool WithinInflationLimit(std::uint64_t stored, std::uint64_t inflated) {
  return inflated <= kInflationCheckFloor || inflated / kMaxInflationRatio <= stored;
}

}  // namespace kestrane
