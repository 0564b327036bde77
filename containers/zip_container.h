// A zip archive (the second game's data) as a resource container, read
// through minizip; one member open at a time, read sequentially.
#ifndef KESTRANE_CONTAINERS_ZIP_CONTAINER_H_
#define KESTRANE_CONTAINERS_ZIP_CONTAINER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "containers/resource_container.h"

namespace kestrane {

class ZipContainer : public ResourceContainer {
 public:
  // Throws RuntimeError, naming the archive, on failure.
  explicit ZipContainer(const std::string& path);
  ~ZipContainer() override;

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
 private:
  struct ZipEntry {
    // minizip's file position: the central-directory record's offset and
    // the member's number.
    std::uint64_t pos_in_zip_directory;
    std::uint64_t num_of_file;
    ResRef name;
    ResType type;
  };

  void Scan();
  void AddCurrentMember(const char* member_name);
  bool CurrentMemberName(char* name, std::size_t size);
  bool IsOpenHandle(FileHandle handle) const;

  std::vector<ZipEntry> entries_;
  void* archive_ = nullptr;  // minizip's unzFile
  bool member_open_ = false;
  FileHandle open_handle_ = 0;
  std::uint64_t read_position_ = 0;
  std::uint64_t archive_size_ = 0;  // bounds the up-front reservation
};

}  // namespace kestrane

#endif  // KESTRANE_CONTAINERS_ZIP_CONTAINER_H_
