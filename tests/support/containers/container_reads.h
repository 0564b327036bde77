// Reading encapsulated files back in container tests.
#ifndef KESTRANE_TESTS_SUPPORT_CONTAINERS_CONTAINER_READS_H_
#define KESTRANE_TESTS_SUPPORT_CONTAINERS_CONTAINER_READS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "containers/resource_container.h"
#include "support/common/failure_of.h"

namespace kestrane {

namespace containertest {

// Reads a whole encapsulated file as the resource manager extracts one: the
// container's size, then chunks of 4,096 bytes with the offset equal to the
// bytes delivered so far. False when a read fails before the size is reached.
bool ReadChunked(ResourceContainer& container, FileHandle handle, std::vector<std::uint8_t>* bytes);

// Opens by index, reads chunked and closes; empty on any failure (flagged
// as a test failure).
std::vector<std::uint8_t> ExtractByIndex(ResourceContainer& container, FileIndex index);

// Deterministic bytes that deflate only partly, like real game data.
std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint32_t seed);
std::vector<std::uint8_t> Bytes(const std::string& text);

using kestrane::FailureOf;

// Files this process has open, or -1 where that cannot be told.
int OpenFileCount();

}  // namespace containertest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_CONTAINERS_CONTAINER_READS_H_
