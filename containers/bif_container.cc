#include "containers/bif_container.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "common/exception.h"
#include "containers/record_table_reader.h"
#include "containers/resource_size_limit.h"

namespace kestrane {

namespace {

constexpr std::size_t kHeaderSize = 20;
constexpr std::size_t kVariableResourceSize = 16;
// Cap on the up-front reservation; larger tables still load in full.
constexpr std::uint64_t kReserveCap = 1048576;
// Bits 0-19 of an ID (and of a KEY's ResID) index a resource inside its BIF.
constexpr std::uint32_t kResourceIndexMask = 0xFFFFF;

}  // namespace

BifContainer::BifContainer(const std::string& path)
    : archive_(path, "Failed to open BIF file."),
      file_size_(static_cast<std::uint32_t>(archive_.size())) {
  try {
    Parse(archive_.size());
  } catch (...) {
    RethrowInFile(path);
  }
}

BifContainer::~BifContainer() = default;

void BifContainer::Parse(std::uint64_t file_size) {
  std::uint8_t header[kHeaderSize];
  archive_.reader().ReadFile(header, sizeof(header), "Header");
  const std::uint32_t variable_resource_count = LoadU32(header + 8);
  const std::uint32_t variable_table_offset = LoadU32(header + 16);
  entries_.reserve(
      ReserveCount(variable_resource_count, kReserveCap, file_size, kVariableResourceSize));

  if (std::memcmp(header, "BIFF", 4) != 0)
    throw RuntimeError("Header.FileType is not BIFF (illegal BIF file)");
  if (std::memcmp(header + 4, "V1  ", 4) != 0)
    throw RuntimeError("Header.Version is not V1 (illegal BIF file)");

  archive_.reader().SeekOffset(variable_table_offset, "VariableTableOffset");
  RecordTableReader table(&archive_.reader(), file_size, kVariableResourceSize,
                          variable_resource_count, "Key");
  for (std::uint32_t i = 0; i < variable_resource_count; ++i) {
    const std::uint8_t* record = table.Next();
    const BifVariableResource entry{LoadU32(record), LoadU32(record + 4), LoadU32(record + 8),
                                    LoadU32(record + 12)};
    if ((entry.ID & kResourceIndexMask) != i) throw RuntimeError("Key.ID mismatch");
    const std::uint32_t end = entry.Offset + entry.FileSize;
    if (end < entry.Offset) throw RuntimeError("Key.Offset overflow");
    if (std::uint64_t{entry.Offset} + entry.FileSize > file_size_)
      throw RuntimeError("BIF KEY entry exceeds file size");
    entries_.push_back(entry);
  }
}

const BifContainer::BifVariableResource* BifContainer::EntryOf(FileHandle handle) const {
  // Valid handles run from 1 to the number of entries; with three entries, 3 yields the last one
  // and 4 yields null.
  if (handle == 0 || handle > entries_.size()) return nullptr;
  return &entries_[handle - 1];
}

FileHandle BifContainer::OpenEncapsulatedFile(const ResRef& /*name*/, ResType /*type*/) {
  return 0;  // BIF resources have no names; the KEY file holds them.
}

FileHandle BifContainer::OpenEncapsulatedFileByIndex(FileIndex index) {
  if (index >= entries_.size()) return 0;
  if ((entries_[index].ID & kResourceIndexMask) != index) return 0;
  if (!WithinSizeLimit(static_cast<ResType>(entries_[index].ResourceType),
                       entries_[index].FileSize))
    return 0;
  return index + 1;
}

// Nothing is held per handle, so closing only reports whether the handle was nonzero.
bool BifContainer::CloseEncapsulatedFile(FileHandle handle) { return handle != 0; }

bool BifContainer::ReadEncapsulatedFile(FileHandle handle, std::uint32_t offset,
                                        std::uint32_t bytes_to_read, std::uint32_t* bytes_read,
                                        void* buffer) {
  *bytes_read = 0;
  const BifVariableResource* entry = EntryOf(handle);
  if (entry == nullptr) return false;
  // Reading at or past the end fails rather than giving zero bytes, so an empty resource fails
  // even at offset 0. The test also keeps the subtraction below from wrapping.
  if (offset >= entry->FileSize) return false;
  // A read across the end is cut: size 100, offset 90 and a request for 50 give 10.
  const std::uint32_t count = std::min(bytes_to_read, entry->FileSize - offset);
  const std::uint64_t position = std::uint64_t{entry->Offset} + offset;
  if (!archive_.ReadAt(position, buffer, count)) return false;
  *bytes_read = count;
  return true;
}

std::uint32_t BifContainer::GetEncapsulatedFileSize(FileHandle handle) {
  const BifVariableResource* entry = EntryOf(handle);
  return entry ? entry->FileSize : 0;
}

ResType BifContainer::GetEncapsulatedFileType(FileHandle handle) {
  const BifVariableResource* entry = EntryOf(handle);
  return entry ? static_cast<ResType>(entry->ResourceType) : kInvalidResType;
}

bool BifContainer::GetEncapsulatedFileEntry(FileIndex index, ResRef* name, ResType* type) {
  if (index >= entries_.size()) return false;
  // Callers get an all-zero name, not leftover bytes of their own.
  std::memset(name->ref_str, 0, sizeof(name->ref_str));
  *type = static_cast<ResType>(entries_[index].ResourceType);
  return true;
}

std::uint64_t BifContainer::GetEncapsulatedFileCount() { return entries_.size(); }

}  // namespace kestrane
