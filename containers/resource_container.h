// One interface over every source of encapsulated files.
#ifndef KESTRANE_CONTAINERS_RESOURCE_CONTAINER_H_
#define KESTRANE_CONTAINERS_RESOURCE_CONTAINER_H_

#include <cstdint>

#include "common/res_ref.h"

namespace kestrane {

// Handle of one opened encapsulated file, valid with its container; 0 = none.
using FileHandle = std::uint64_t;
// Position in a container's enumeration.
using FileIndex = std::uint64_t;

class ResourceContainer {
 public:
  virtual FileHandle OpenEncapsulatedFile(const ResRef& name, ResType type) = 0;
  virtual FileHandle OpenEncapsulatedFileByIndex(FileIndex index) = 0;
  virtual bool CloseEncapsulatedFile(FileHandle handle) = 0;
  virtual bool ReadEncapsulatedFile(FileHandle handle, std::uint32_t offset,
                                    std::uint32_t bytes_to_read, std::uint32_t* bytes_read,
                                    void* buffer) = 0;
  virtual std::uint32_t GetEncapsulatedFileSize(FileHandle handle) = 0;
  virtual ResType GetEncapsulatedFileType(FileHandle handle) = 0;
  virtual bool GetEncapsulatedFileEntry(FileIndex index, ResRef* name, ResType* type) = 0;
  virtual std::uint64_t GetEncapsulatedFileCount() = 0;
  // Whether files opened on several threads may be read at the same time:
  // true for a container that keeps nothing of its open files but their
  // handles (each read a positioned read, or one of a file of its own).
  virtual bool ReadsSideBySide() const { return false; }
  virtual ~ResourceContainer() = default;
};

}  // namespace kestrane

#endif  // KESTRANE_CONTAINERS_RESOURCE_CONTAINER_H_
