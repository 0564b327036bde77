#include "containers/bif_container.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "containers/record_table_reader.h"
#include "resman/exception.h"

namespace {

constexpr std::size_t kHeaderSize = 20;
constexpr std::size_t kVariableResourceSize = 16;
// Cap on the up-front reservation; larger tables still load in full.
constexpr std::uint64_t kReserveCap = 1048576;
constexpr std::uint64_t kUnknownOffset = ~std::uint64_t{0};
// Bits 0-19 of an ID (and of a KEY's ResID) index a resource inside its BIF.
constexpr std::uint32_t kResourceIndexMask = 0xFFFFF;

}  // namespace

BifContainer::BifContainer(const std::string& path) : remembered_offset_(kUnknownOffset) {
  // POSIX has no sharing modes, so the retry with narrower sharing is moot.
  file_ = platform::OpenForRead(path);
  if (file_ == platform::kInvalidFile) throw BaseException("Failed to open BIF file.");
  reader_.AttachFile(file_, false);
  std::uint64_t size = 0;
  if (!platform::GetFileSize(file_, &size)) {
    platform::CloseFile(file_);
    throw BaseException("Failed to read file size.");
  }
  file_size_ = static_cast<std::uint32_t>(size);
  try {
    Parse(size);
  } catch (...) {
    platform::CloseFile(file_);
    throw;
  }
}

BifContainer::~BifContainer() {
  if (file_ != platform::kInvalidFile) platform::CloseFile(file_);
}

void BifContainer::Parse(std::uint64_t file_size) {
  std::uint8_t header[kHeaderSize];
  reader_.ReadFile(header, sizeof(header), "Header");
  const std::uint32_t variable_resource_count = LoadU32(header + 8);
  const std::uint32_t variable_table_offset = LoadU32(header + 16);
  entries_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
      {variable_resource_count, kReserveCap, file_size / kVariableResourceSize})));

  if (std::memcmp(header, "BIFF", 4) != 0)
    throw std::runtime_error("Header.FileType is not BIFF (illegal BIF file)");
  if (std::memcmp(header + 4, "V1  ", 4) != 0)
    throw std::runtime_error("Header.Version is not V1 (illegal BIF file)");

  reader_.SeekOffset(variable_table_offset, "VariableTableOffset");
  RecordTableReader table(&reader_, file_size, kVariableResourceSize, variable_resource_count,
                          "Key");
  for (std::uint32_t i = 0; i < variable_resource_count; ++i) {
    const std::uint8_t* record = table.Next();
    const BifVariableResource entry{LoadU32(record), LoadU32(record + 4), LoadU32(record + 8),
                                    LoadU32(record + 12)};
    if ((entry.ID & kResourceIndexMask) != i) throw std::runtime_error("Key.ID mismatch");
    const std::uint32_t end = entry.Offset + entry.FileSize;
    if (end < entry.Offset) throw std::runtime_error("Key.Offset overflow");
    if (std::uint64_t{entry.Offset} + entry.FileSize > file_size_)
      throw std::runtime_error("BIF KEY entry exceeds file size");
    entries_.push_back(entry);
  }
}

const BifContainer::BifVariableResource* BifContainer::EntryOf(FileHandle handle) const {
  if (handle == 0 || handle > entries_.size()) return nullptr;
  return &entries_[handle - 1];
}

FileHandle BifContainer::OpenEncapsulatedFile(const ResRef& /*name*/, ResType /*type*/) {
  return 0;  // BIF resources have no names; the KEY file holds them.
}

FileHandle BifContainer::OpenEncapsulatedFileByIndex(FileIndex index) {
  if (index >= entries_.size()) return 0;
  if ((entries_[index].ID & kResourceIndexMask) != index) return 0;
  return index + 1;
}

bool BifContainer::CloseEncapsulatedFile(FileHandle handle) { return handle != 0; }

bool BifContainer::ReadEncapsulatedFile(FileHandle handle, std::uint32_t offset,
                                        std::uint32_t bytes_to_read, std::uint32_t* bytes_read,
                                        void* buffer) {
  *bytes_read = 0;
  const BifVariableResource* entry = EntryOf(handle);
  if (entry == nullptr) return false;
  if (offset >= entry->FileSize) return false;
  const std::uint32_t count = std::min(bytes_to_read, entry->FileSize - offset);
  const std::uint64_t position = std::uint64_t{entry->Offset} + offset;
  try {
    if (position != remembered_offset_) {
      // Forget the old offset first: if the seek fails the pointer is unknown.
      remembered_offset_ = kUnknownOffset;
      reader_.SeekOffset(position, "OffsetToResource + Offset");
      remembered_offset_ = position;
    }
    reader_.ReadFile(buffer, count, "File Contents");
  } catch (const std::exception&) {
    // A short read leaves the file pointer somewhere inside the resource.
    remembered_offset_ = kUnknownOffset;
    return false;
  }
  remembered_offset_ += count;
  *bytes_read = count;
  return true;
}

std::uint32_t BifContainer::GetEncapsulatedFileSize(FileHandle handle) {
  const BifVariableResource* entry = EntryOf(handle);
  return entry ? entry->FileSize : 0;
}

ResType BifContainer::GetEncapsulatedFileType(FileHandle handle) {
  const BifVariableResource* entry = EntryOf(handle);
  return entry ? static_cast<ResType>(entry->ResourceType) : InvalidResType;
}

bool BifContainer::GetEncapsulatedFileEntry(FileIndex index, ResRef* name, ResType* type) {
  if (index >= entries_.size()) return false;
  std::memset(name->RefStr, 0, sizeof(name->RefStr));
  *type = static_cast<ResType>(entries_[index].ResourceType);
  return true;
}

std::uint64_t BifContainer::GetEncapsulatedFileCount() { return entries_.size(); }
