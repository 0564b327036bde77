#include "containers/key_container.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/contained_path.h"
#include "common/exception.h"
#include "common/file_reader.h"
#include "containers/record_table_reader.h"
#include "containers/resource_size_limit.h"
#include "platform/directory.h"
#include "platform/file.h"

namespace kestrane {

namespace {

constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kBifEntrySize = 12;
constexpr std::size_t kKeyEntrySize = 22;
constexpr std::size_t kNameBytes = 16;
// Caps on the up-front reservations; larger tables still load in full.
constexpr std::uint64_t kBifReserveCap = 1024;
constexpr std::uint64_t kKeyReserveCap = 1048576;
constexpr std::uint16_t kMaxFilenameSize = 1023;
// A larger index is parsed from the file itself.
constexpr std::uint64_t kMostReadWhole = 64 * 1024 * 1024;
// Drives bit 0: the BIF lies under the installation directory.
constexpr std::uint16_t kDriveInstallDirectory = 1;
constexpr const char* kNotInstalled =
    "KEY file specifies a BIF file that is not present in the game installation directory; "
    "this is unsupported.";

// Closes the KEY file and drops its view however the parse ends.
class KeyFileGuard {
 public:
  // Takes over closing |file|, but only borrows |reader|, which must outlive the guard.
  KeyFileGuard(platform::OsFile file, FileReader* reader) : file_(file), reader_(reader) {}
  ~KeyFileGuard() {
    reader_->UnmapView();
    platform::CloseFile(file_);
  }
  KeyFileGuard(const KeyFileGuard&) = delete;
  KeyFileGuard& operator=(const KeyFileGuard&) = delete;

 private:
  platform::OsFile file_;
  FileReader* reader_;
};

bool ReadWhole(platform::OsFile file, std::uint64_t size, std::vector<std::uint8_t>* bytes) {
  if (size == 0 || size > kMostReadWhole) return false;
  bytes->resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  return platform::ReadFileAt(file, 0, bytes->data(), bytes->size(), &done) && done == size;
}

}  // namespace

KeyContainer::KeyContainer(const std::string& key_path, const std::string& install_directory) {
  // POSIX has no sharing modes, so the retry with narrower sharing is moot.
  const platform::OsFile file = platform::OpenForRead(key_path);
  if (file == platform::kInvalidFile) throw BaseException(key_path, "Failed to open KEY file.");
  FileReader reader;
  KeyFileGuard guard(file, &reader);
  std::uint64_t size = 0;
  if (!platform::GetFileSize(file, &size)) {
    throw BaseException(key_path, "Failed to read file size.");
  }
  // The index is many small reads at scattered offsets: parse it from
  // memory, read in one go; should that fail, from the file itself.
  std::vector<std::uint8_t> bytes;
  if (ReadWhole(file, size, &bytes)) {
    reader.AttachMemory(bytes.data(), bytes.size());
  } else {
    reader.AttachFile(file, false);
  }
  try {
    Parse(&reader, install_directory);
  } catch (...) {
    RethrowInFile(key_path);
  }
}

KeyContainer::~KeyContainer() = default;

void KeyContainer::Parse(FileReader* reader, const std::string& install_directory) {
  std::uint8_t header[kHeaderSize];
  reader->ReadFile(header, sizeof(header), "Header");
  if (std::memcmp(header, "KEY ", 4) != 0)
    throw RuntimeError("Header.FileType is not KEY (illegal KEY file)");
  if (std::memcmp(header + 4, "V1  ", 4) != 0)
    throw RuntimeError("Header.FileVersion is not V1 (illegal KEY file)");
  const std::uint32_t bif_count = LoadU32(header + 8);
  const std::uint32_t key_count = LoadU32(header + 12);
  const std::uint32_t offset_to_file_table = LoadU32(header + 16);
  const std::uint32_t offset_to_key_table = LoadU32(header + 20);

  const std::uint64_t file_size = reader->GetFileSize();
  bifs_.reserve(ReserveCount(bif_count, kBifReserveCap, file_size, kBifEntrySize));
  bif_resource_counts_.reserve(bifs_.capacity());
  keys_.reserve(ReserveCount(key_count, kKeyReserveCap, file_size, kKeyEntrySize));

  reader->SeekOffset(offset_to_file_table, "OffsetToFileTable");
  OpenBifFiles(reader, bif_count, install_directory);
  reader->SeekOffset(offset_to_key_table, "OffsetToKeyTable");
  ReadKeyTable(reader, key_count);
}

void KeyContainer::OpenBifFiles(FileReader* reader, std::uint32_t bif_count,
                                const std::string& install_directory) {
  char filename[kMaxFilenameSize + 1];
  std::string relative;
  OpenedBifs opened;
  for (std::uint32_t i = 0; i < bif_count; ++i) {
    std::uint8_t entry[kBifEntrySize];
    reader->ReadFile(entry, sizeof(entry), "Bif");
    const std::uint32_t filename_offset = LoadU32(entry + 4);
    const std::uint16_t filename_size = LoadU16(entry + 8);
    const std::uint16_t drives = LoadU16(entry + 10);
    if (filename_size > kMaxFilenameSize) throw RuntimeError("Bif.FilenameSize is too long");
    if (drives != 0 && (drives & kDriveInstallDirectory) == 0) throw RuntimeError(kNotInstalled);

    const std::uint64_t table_position = reader->GetFilePointer();
    reader->SeekOffset(filename_offset, "Bif.FilenameOffset");
    reader->ReadFile(filename, filename_size, "Read Bif Filename");
    reader->SeekOffset(table_position, "Restore Previous Filename after Read Bif Filename");
    filename[filename_size] = 0;

    // The game stores names like "data\2da.bif". One that could lead out of
    // the installation directory ("..", a root, a drive) is not in it.
    if (!ContainedRelativePath(filename, &relative)) throw RuntimeError(kNotInstalled);
    AddBif(relative, install_directory, &opened);
  }
}

// Entries that name a BIF already opened share its container: a KEY that
// repeats one name would otherwise index the same BIF once per entry.
void KeyContainer::AddBif(const std::string& relative, const std::string& install_directory,
                          OpenedBifs* opened) {
  auto by_name = opened->by_name.find(relative);
  if (by_name != opened->by_name.end()) {
    AppendBif(by_name->second);
    return;
  }
  // JoinPath finds each component in any letter case, as the game's own
  // file system would, so names differing in case may lead to one file.
  const std::string path = platform::JoinPath(install_directory, relative);
  auto by_path = opened->by_path.find(path);
  if (by_path != opened->by_path.end()) {
    opened->by_name.emplace(relative, by_path->second);
    AppendBif(by_path->second);
    return;
  }
  const std::size_t position = bifs_.size();
  std::shared_ptr<BifContainer> bif(new BifContainer(path));
  bif_resource_counts_.push_back(bif->GetEncapsulatedFileCount());
  bifs_.push_back(std::move(bif));
  opened->by_name.emplace(relative, position);
  opened->by_path.emplace(path, position);
}

// Repeats an earlier BIF at the end of the list. ResIDs refer to BIFs by their place in the file
// table, so a repeated entry must still take up a place: if entries 0 and 1 name one BIF, entry 2
// has to stay at index 2.
void KeyContainer::AppendBif(std::size_t position) {
  bif_resource_counts_.push_back(bif_resource_counts_[position]);
  bifs_.push_back(bifs_[position]);
}

void KeyContainer::ReadKeyTable(FileReader* reader, std::uint32_t key_count) {
  for (std::uint32_t i = 0; i < key_count; ++i) {
    std::uint8_t record[kKeyEntrySize];
    reader->ReadFile(record, sizeof(record), "Key");
    const std::uint32_t res_id = LoadU32(record + 18);
    const std::uint32_t bif_index = res_id >> 20;
    const std::uint32_t resource_index = res_id & 0xFFFFF;
    if (bif_index >= bifs_.size())
      throw RuntimeError("Key.ResID specifies an out of range BIF file");
    if (resource_index >= bif_resource_counts_[bif_index])
      throw RuntimeError("Key.ResID specifies an out of range BIF resource ID");
    KeyEntry key{};
    std::memcpy(key.name.ref_str, record, kNameBytes);
    key.type = LoadU16(record + 16);
    key.resource_index = resource_index;
    key.bif = bifs_[bif_index].get();
    keys_.push_back(key);
  }
}

// Handles count from 1, so handle 1 is keys_[0]. Zero and handles past the end give null, which
// callers treat as failure.
const KeyContainer::KeyEntry* KeyContainer::KeyOf(FileHandle handle) const {
  if (handle == 0 || handle > keys_.size()) return nullptr;
  return &keys_[handle - 1];
}

FileHandle KeyContainer::OpenEncapsulatedFile(const ResRef& name, ResType type) {
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const KeyEntry& key = keys_[i];
    if (key.type == type && std::memcmp(key.name.ref_str, name.ref_str, kNameBytes) == 0)
      return OpenEncapsulatedFileByIndex(i);
  }
  return 0;
}

FileHandle KeyContainer::OpenEncapsulatedFileByIndex(FileIndex index) {
  const std::uint32_t position = static_cast<std::uint32_t>(index);
  if (position >= keys_.size()) return 0;
  const FileHandle handle = FileHandle{position} + 1;
  // The KEY's own type decides: it is the type the resource is served under.
  if (!WithinSizeLimit(keys_[position].type, GetEncapsulatedFileSize(handle))) return 0;
  return handle;
}

bool KeyContainer::CloseEncapsulatedFile(FileHandle handle) { return handle != 0; }

bool KeyContainer::ReadEncapsulatedFile(FileHandle handle, std::uint32_t offset,
                                        std::uint32_t bytes_to_read, std::uint32_t* bytes_read,
                                        void* buffer) {
  *bytes_read = 0;
  const KeyEntry* key = KeyOf(handle);
  if (key == nullptr) return false;
  // The BIF handle lives only for this call, so a KEY handle carries no open state and needs no
  // cleanup on close.
  const FileHandle bif_handle = key->bif->OpenEncapsulatedFileByIndex(key->resource_index);
  if (bif_handle == 0) return false;
  const bool result =
      key->bif->ReadEncapsulatedFile(bif_handle, offset, bytes_to_read, bytes_read, buffer);
  // Closed whether or not the read succeeded; the saved result is returned afterwards.
  key->bif->CloseEncapsulatedFile(bif_handle);
  return result;
}

std::uint32_t KeyContainer::GetEncapsulatedFileSize(FileHandle handle) {
  const KeyEntry* key = KeyOf(handle);
  if (key == nullptr) return 0;
  // The size is not kept in the key, so it is asked of the BIF each time. A result of 0 can mean
  // an empty resource or a failure.
  const FileHandle bif_handle = key->bif->OpenEncapsulatedFileByIndex(key->resource_index);
  if (bif_handle == 0) return 0;
  const std::uint32_t size = key->bif->GetEncapsulatedFileSize(bif_handle);
  key->bif->CloseEncapsulatedFile(bif_handle);
  return size;
}

ResType KeyContainer::GetEncapsulatedFileType(FileHandle handle) {
  const KeyEntry* key = KeyOf(handle);
  return key ? key->type : kInvalidResType;
}

bool KeyContainer::GetEncapsulatedFileEntry(FileIndex index, ResRef* name, ResType* type) {
  const std::uint32_t position = static_cast<std::uint32_t>(index);
  // On failure |name| and |type| are left untouched.
  if (position >= keys_.size()) return false;
  *name = keys_[position].name;
  *type = keys_[position].type;
  return true;
}

std::uint64_t KeyContainer::GetEncapsulatedFileCount() { return keys_.size(); }

}  // namespace kestrane
