// A container that lists names and opens nothing, for tests of what the
// resource manager does with listings alone.
#ifndef KESTRANE_TESTS_SUPPORT_RESMAN_LISTED_CONTAINER_H_
#define KESTRANE_TESTS_SUPPORT_RESMAN_LISTED_CONTAINER_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "containers/resource_container.h"

namespace kestrane {

namespace restest {

class ListedContainer : public ResourceContainer {
 public:
  ListedContainer() = default;
  // Entries are kept as given, neither sorted nor checked for duplicates, so a test can list the
  // same name twice.
  explicit ListedContainer(std::vector<std::pair<std::string, ResType>> entries)
      : entries_(std::move(entries)) {}

  FileHandle OpenEncapsulatedFile(const ResRef&, ResType) override { return 0; }
  FileHandle OpenEncapsulatedFileByIndex(FileIndex) override { return 0; }
  bool CloseEncapsulatedFile(FileHandle) override { return false; }
  bool ReadEncapsulatedFile(FileHandle, std::uint32_t, std::uint32_t, std::uint32_t*,
                            void*) override {
    return false;
  }
  std::uint32_t GetEncapsulatedFileSize(FileHandle) override { return 0; }
  ResType GetEncapsulatedFileType(FileHandle) override { return kInvalidResType; }
  bool GetEncapsulatedFileEntry(FileIndex index, ResRef* name, ResType* type) override {
    if (index >= entries_.size()) return false;
    *name = MakeResRef(entries_[index].first);
    *type = entries_[index].second;
    return true;
  }
  std::uint64_t GetEncapsulatedFileCount() override { return entries_.size(); }

 private:
  std::vector<std::pair<std::string, ResType>> entries_;
};

}  // namespace restest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_RESMAN_LISTED_CONTAINER_H_
