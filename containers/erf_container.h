// An ERF archive (module, hak pack) as a resource container, in the second
// game's 32-character or the first game's 16-character name width.
#ifndef KESTRANE_CONTAINERS_ERF_CONTAINER_H_
#define KESTRANE_CONTAINERS_ERF_CONTAINER_H_

#include <string>

#include "containers/resource_container.h"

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

  // private members: the owner of this class adds them.
};

#endif  // KESTRANE_CONTAINERS_ERF_CONTAINER_H_
