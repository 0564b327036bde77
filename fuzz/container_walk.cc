#include "fuzz/container_walk.h"

#include <cstdint>

#include "fuzz/fuzz_file.h"

namespace kestrane {

namespace fuzz {

void WalkContainer(ResourceContainer& container, std::size_t byte_budget) {
  const std::uint64_t count = container.GetEncapsulatedFileCount();
  for (FileIndex index = 0; index < count; ++index) {
    ResRef name{};
    ResType type = kInvalidResType;
    if (!container.GetEncapsulatedFileEntry(index, &name, &type)) {
      Fail("an entry below the count cannot be listed");
    }
    const FileHandle handle = container.OpenEncapsulatedFileByIndex(index);
    if (handle == 0) continue;
    container.GetEncapsulatedFileType(handle);
    const std::uint32_t size = container.GetEncapsulatedFileSize(handle);
    unsigned char buffer[4096];
    std::uint32_t offset = 0;
    while (offset < size && byte_budget > 0) {
      const std::uint32_t chunk = size - offset < sizeof(buffer) ? size - offset : sizeof(buffer);
      std::uint32_t read = 0;
      if (!container.ReadEncapsulatedFile(handle, offset, chunk, &read, buffer)) break;
      if (read == 0) break;
      if (read > chunk) Fail("a read delivered more than it was asked for");
      offset += read;
      byte_budget = read < byte_budget ? byte_budget - read : 0;
    }
    container.CloseEncapsulatedFile(handle);
    const FileHandle by_name = container.OpenEncapsulatedFile(name, type);
    if (by_name != 0) container.CloseEncapsulatedFile(by_name);
  }
}

}  // namespace fuzz

}  // namespace kestrane
