// An ERF archive (module, hak pack) as a resource container, in the second
// game's 32-character or the first game's 16-character name width.
#ifndef KESTRANE_CONTAINERS_ERF_CONTAINER_H_
#define KESTRANE_CONTAINERS_ERF_CONTAINER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "containers/archive_file.h"
#include "containers/resource_container.h"

namespace kestrane {

enum class ErfNameWidth { kLong32, kShort16 };

class ErfContainer : public ResourceContainer {
 public:
  // Throws on failure (see the format's messages).
  ErfContainer(const std::string& path, ErfNameWidth width);
  ~ErfContainer() override;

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
  // A key record; its ResourceID always equals its position once parsed.
  struct ErfKey {
    ResRef name;  // bytes past the archive's name width are zero
    ResType type;
  };
  struct ErfResource {
    std::uint32_t OffsetToResource;
    std::uint32_t ResourceSize;
  };

  void Parse(std::uint64_t file_size);
  void ReadKeyList(std::uint32_t entry_count, std::uint64_t file_size);
  void ReadResourceList(std::uint32_t entry_count, std::uint64_t file_size);

  std::size_t name_bytes_;  // 32 or 16
  ArchiveFile archive_;
  std::uint32_t file_size_;  // low 32 bits of the archive's size
  std::vector<ErfKey> keys_;
  std::vector<ErfResource> resources_;
};

}  // namespace kestrane

#endif  // KESTRANE_CONTAINERS_ERF_CONTAINER_H_
