// A BIF file of the first game's data: resources without names, by index.
#ifndef KESTRANE_CONTAINERS_BIF_CONTAINER_H_
#define KESTRANE_CONTAINERS_BIF_CONTAINER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "containers/archive_file.h"
#include "containers/resource_container.h"

namespace kestrane {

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
  bool ReadsSideBySide() const override { return true; }

  // private members: the owner of this class adds them.
 private:
  struct BifVariableResource {
    std::uint32_t ID;
    std::uint32_t Offset;
    std::uint32_t FileSize;
    std::uint32_t ResourceType;
  };

  void Parse(std::uint64_t file_size);
  const BifVariableResource* EntryOf(FileHandle handle) const;

  ArchiveFile archive_;
  std::uint32_t file_size_;  // low 32 bits of the archive's size
  std::vector<BifVariableResource> entries_;
};

}  // namespace kestrane

#endif  // KESTRANE_CONTAINERS_BIF_CONTAINER_H_
