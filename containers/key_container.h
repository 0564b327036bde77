// A KEY index file of the first game's data with the BIF files it lists.
#ifndef KESTRANE_CONTAINERS_KEY_CONTAINER_H_
#define KESTRANE_CONTAINERS_KEY_CONTAINER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "containers/bif_container.h"
#include "containers/resource_container.h"

namespace kestrane {

class FileReader;

class KeyContainer : public ResourceContainer {
 public:
  // Throws on failure; BIF names are resolved under |install_directory|.
  KeyContainer(const std::string& key_path, const std::string& install_directory);
  ~KeyContainer() override;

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
  struct KeyEntry {
    ResRef name;  // the KEY's 16 name bytes; the other 16 are zero
    ResType type;
    std::uint32_t resource_index;  // ResID bits 0-19: the resource inside its BIF
    BifContainer* bif;             // owned through bifs_
  };

  void Parse(FileReader* reader, const std::string& install_directory);
  void OpenBifFiles(FileReader* reader, std::uint32_t bif_count,
                    const std::string& install_directory);
  // BIF list positions of the containers opened so far, by the relative
  // name as stored and by the path it resolved to.
  struct OpenedBifs {
    std::map<std::string, std::size_t> by_name;
    std::map<std::string, std::size_t> by_path;
  };
  void AddBif(const std::string& relative, const std::string& install_directory,
              OpenedBifs* opened);
  void AppendBif(std::size_t position);
  void ReadKeyTable(FileReader* reader, std::uint32_t key_count);
  const KeyEntry* KeyOf(FileHandle handle) const;

  std::vector<KeyEntry> keys_;
  std::vector<std::shared_ptr<BifContainer>> bifs_;
  std::vector<std::uint64_t> bif_resource_counts_;
};

}  // namespace kestrane

#endif  // KESTRANE_CONTAINERS_KEY_CONTAINER_H_
