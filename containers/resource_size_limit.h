// Bounds on what one archived resource may cost in memory, checked from the
// archive's own tables before anything is read or inflated: a small archive
// must not make the run hold a gigabyte.
#ifndef KESTRANE_CONTAINERS_RESOURCE_SIZE_LIMIT_H_
#define KESTRANE_CONTAINERS_RESOURCE_SIZE_LIMIT_H_

#include <cstdint>

#include "common/res_ref.h"

namespace kestrane {

// Templates are read whole into memory; real ones are a few kilobytes.
inline constexpr std::uint64_t kMaxTemplateSize = std::uint64_t{64} << 20;
// Game data deflates by far less; above the floor, more is a bomb.
inline constexpr std::uint64_t kMaxInflationRatio = 200;
inline constexpr std::uint64_t kInflationCheckFloor = std::uint64_t{16} << 20;

// False for a template type (utc, utp, ...) larger than kMaxTemplateSize.
bool WithinSizeLimit(ResType type, std::uint64_t size);
// False when |inflated| bytes above the floor come from fewer than
// 1/kMaxInflationRatio as many |stored| ones.
bool WithinInflationLimit(std::uint64_t stored, std::uint64_t inflated);

}  // namespace kestrane

#endif  // KESTRANE_CONTAINERS_RESOURCE_SIZE_LIMIT_H_
