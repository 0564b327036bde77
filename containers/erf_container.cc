#include "containers/erf_container.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "common/exception.h"
#include "containers/record_table_reader.h"
#include "containers/resource_size_limit.h"

namespace kestrane {

namespace {

constexpr std::size_t kHeaderSize = 160;
constexpr std::size_t kResourceEntrySize = 8;
// Cap on the up-front reservation; larger lists still load in full.
constexpr std::uint64_t kReserveCap = 1048576;

std::size_t NameBytes(ErfNameWidth width) { return width == ErfNameWidth::kShort16 ? 16 : 32; }

// Never more than the file could hold, whatever the header claims.

}  // namespace

ErfContainer::ErfContainer(const std::string& path, ErfNameWidth width)
    : name_bytes_(NameBytes(width)),
      archive_(path, "Failed to open ERF file."),
      file_size_(static_cast<std::uint32_t>(archive_.size())) {
  try {
    Parse(archive_.size());
  } catch (...) {
    RethrowInFile(path);
  }
}

ErfContainer::~ErfContainer() = default;

void ErfContainer::Parse(std::uint64_t file_size) {
  std::uint8_t header[kHeaderSize];
  archive_.reader().ReadFile(header, sizeof(header), "Header");
  const std::uint32_t entry_count = LoadU32(header + 16);
  const std::uint32_t offset_to_key_list = LoadU32(header + 24);
  const std::uint32_t offset_to_resource_list = LoadU32(header + 28);

  // A key record is the name plus 8 bytes: 24 or 40 in total.
  keys_.reserve(ReserveCount(entry_count, kReserveCap, file_size, name_bytes_ + 8));
  resources_.reserve(ReserveCount(entry_count, kReserveCap, file_size, kResourceEntrySize));

  // A table reader moves the file position by whole batches, so the seek to a list comes directly
  // before that list is read.
  archive_.reader().SeekOffset(offset_to_key_list, "OffsetToKeyList");
  ReadKeyList(entry_count, file_size);
  archive_.reader().SeekOffset(offset_to_resource_list, "OffsetToResourceList");
  ReadResourceList(entry_count, file_size);
}

void ErfContainer::ReadKeyList(std::uint32_t entry_count, std::uint64_t file_size) {
  RecordTableReader table(&archive_.reader(), file_size, name_bytes_ + 8, entry_count, "Key");
  for (std::uint32_t i = 0; i < entry_count; ++i) {
    const std::uint8_t* record = table.Next();
    const std::uint32_t resource_id = LoadU32(record + name_bytes_);
    // Some tools leave ResourceID 0 throughout: it then means the key's own position.
    if (resource_id != i && resource_id != 0) throw RuntimeError("Key.ResourceID mismatch");
    ErfKey key{};
    std::memcpy(key.name.ref_str, record, name_bytes_);
    key.type = LoadU16(record + name_bytes_ + 4);
    keys_.push_back(key);
  }
}

void ErfContainer::ReadResourceList(std::uint32_t entry_count, std::uint64_t file_size) {
  RecordTableReader table(&archive_.reader(), file_size, kResourceEntrySize, entry_count, "Entry");
  for (std::uint32_t i = 0; i < entry_count; ++i) {
    const std::uint8_t* record = table.Next();
    const ErfResource resource{LoadU32(record), LoadU32(record + 4)};
    const std::uint32_t end = resource.OffsetToResource + resource.ResourceSize;
    if (end < resource.OffsetToResource) throw RuntimeError("Entry.OffsetToResource overflow");
    if (std::uint64_t{resource.OffsetToResource} + resource.ResourceSize > file_size_)
      throw RuntimeError("ERF entry exceeds file size");
    resources_.push_back(resource);
  }
}

FileHandle ErfContainer::OpenEncapsulatedFile(const ResRef& name, ResType type) {
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const ErfKey& key = keys_[i];
    if (key.type == type && std::memcmp(key.name.ref_str, name.ref_str, name_bytes_) == 0)
      return OpenEncapsulatedFileByIndex(i);
  }
  return 0;
}

FileHandle ErfContainer::OpenEncapsulatedFileByIndex(FileIndex index) {
  const std::uint32_t position = static_cast<std::uint32_t>(index);
  if (position >= keys_.size()) return 0;
  if (!WithinSizeLimit(keys_[position].type, resources_[position].ResourceSize)) return 0;
  return FileHandle{position} + 1;
}

// Opening a file stores nothing, so there is nothing to release.
bool ErfContainer::CloseEncapsulatedFile(FileHandle handle) { return handle != 0; }

bool ErfContainer::ReadEncapsulatedFile(FileHandle handle, std::uint32_t offset,
                                        std::uint32_t bytes_to_read, std::uint32_t* bytes_read,
                                        void* buffer) {
  *bytes_read = 0;
  if (handle == 0 || handle > resources_.size()) return false;
  const ErfResource& resource = resources_[handle - 1];
  if (offset >= resource.ResourceSize) return false;
  // A read that runs past the end is shortened: size 100, offset 90 and a request for 50 give 10
  // bytes. The check above keeps the subtraction from wrapping.
  const std::uint32_t count = std::min(bytes_to_read, resource.ResourceSize - offset);
  const std::uint64_t position = std::uint64_t{resource.OffsetToResource} + offset;
  if (!archive_.ReadAt(position, buffer, count)) return false;
  *bytes_read = count;
  return true;
}

std::uint32_t ErfContainer::GetEncapsulatedFileSize(FileHandle handle) {
  if (handle == 0 || handle > resources_.size()) return 0;
  return resources_[handle - 1].ResourceSize;
}

ResType ErfContainer::GetEncapsulatedFileType(FileHandle handle) {
  if (handle == 0 || handle > keys_.size()) return kInvalidResType;
  return keys_[handle - 1].type;
}

bool ErfContainer::GetEncapsulatedFileEntry(FileIndex index, ResRef* name, ResType* type) {
  const std::uint32_t position = static_cast<std::uint32_t>(index);
  if (position >= keys_.size()) return false;
  *name = keys_[position].name;
  *type = keys_[position].type;
  return true;
}

std::uint64_t ErfContainer::GetEncapsulatedFileCount() { return keys_.size(); }

}  // namespace kestrane
