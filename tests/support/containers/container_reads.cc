#include "support/containers/container_reads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "support/common/test_system.h"

namespace kestrane {

namespace containertest {

bool ReadChunked(ResourceContainer& container, FileHandle handle,
                 std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  const std::uint32_t size = container.GetEncapsulatedFileSize(handle);
  std::uint8_t chunk[4096];
  while (bytes->size() < size) {
    std::uint32_t got = 0;
    if (!container.ReadEncapsulatedFile(handle, static_cast<std::uint32_t>(bytes->size()),
                                        sizeof(chunk), &got, chunk))
      return false;
    // A read of nothing would make the loop endless, and a count above the buffer size would copy
    // past its end.
    if (got == 0 || got > sizeof(chunk)) return false;
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
  // Fails if the last read delivered more than the stated size.
  return bytes->size() == size;
}

std::vector<std::uint8_t> ExtractByIndex(ResourceContainer& container, FileIndex index) {
  const FileHandle handle = container.OpenEncapsulatedFileByIndex(index);
  EXPECT_NE(handle, 0u) << "index " << index;
  std::vector<std::uint8_t> bytes;
  if (handle == 0) return bytes;
  // EXPECT rather than ASSERT: the function returns a value, and the handle must be closed even
  // after a failed read.
  EXPECT_TRUE(ReadChunked(container, handle, &bytes)) << "index " << index;
  EXPECT_TRUE(container.CloseEncapsulatedFile(handle)) << "index " << index;
  return bytes;
}

std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  // Unsigned arithmetic wraps, so a seed gives the same bytes on every platform.
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    // Advances for text bytes too, so the noise depends only on seed and position. With seed 0,
    // bytes 0 to 511 repeat a 13-letter cycle starting "ahb", and bytes 512 to 1023 take the top
    // byte of the state.
    state = state * 1103515245u + 12345u;
    // Half text-like runs, half noise.
    bytes[i] = (i / 512) % 2 ? static_cast<std::uint8_t>(state >> 24)
                             : static_cast<std::uint8_t>('a' + (i * 7 + seed) % 13);
  }
  return bytes;
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

int OpenFileCount() { return testsys::OpenHandleCount(); }

}  // namespace containertest

}  // namespace kestrane
