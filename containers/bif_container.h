// A BIF file of the first game's data: resources without names, by index.
#ifndef KESTRANE_CONTAINERS_BIF_CONTAINER_H_
#define KESTRANE_CONTAINERS_BIF_CONTAINER_H_

#include <string>

#include "containers/resource_container.h"

class BifContainer : public ResourceContainer {
 public:
  // Throws on failure.
  explicit BifContainer(const std::string& path);
  ~BifContainer() override;

  FileHandle OpenEncapsulatedFile(const ResRef& name, ResType type) override;
  FileHandle OpenEncapsulatedFileByIndex(FileIndex index) override;
  bool CloseEncapsulatedFile(FileHandle handle) override;
  bool ReadEncapsulatedFile(FileHandle handle, std::uint32_t offset, std::uint32_t bytes_to_read,
                            std::uint32_t* bytes_read, void* buffer) override;
  std::uint32_t GetEncapsulatedFileSize(FileHandle handle) override;
  ResType GetEncapsulatedFileType(FileHandle handle) override;
  bool GetEncapsulatedFileEntry(FileIndex index, ResRef* name, ResType* type) override;
  std::uint64_t GetEncapsulatedFileCount() override;

  // private members: the owner of this class adds them.
};

#endif  // KESTRANE_CONTAINERS_BIF_CONTAINER_H_
