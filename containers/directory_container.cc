#include "containers/directory_container.h"

#include <cstring>
#include <stdexcept>

#include "common/exception.h"
#include "common/file_reader.h"
#include "common/hash_map.h"
#include "platform/file.h"
#include "platform/path_split.h"

namespace kestrane {

namespace {

// Directories nested this deep below the root are not scanned.
constexpr int kMaxScanDepth = 256;

// Buffers of the path splitter: a longer base name or an extension of 32
// characters or more (dot included) makes the split fail.
constexpr std::size_t kBaseNameBuffer = 260;
constexpr std::size_t kExtensionBuffer = 32;

// A FileHandle is the operating-system file value + 1, so that descriptor 0
// is never mistaken for "no file" (handle 0).
FileHandle ToHandle(platform::OsFile file) {
  if (file == platform::kInvalidFile) return 0;
  return static_cast<FileHandle>(file) + 1;
}

platform::OsFile ToOsFile(FileHandle handle) {
  return handle == 0 ? platform::kInvalidFile : static_cast<platform::OsFile>(handle - 1);
}

std::string NameText(const ResRef& name) {
  return std::string(name.ref_str, strnlen(name.ref_str, sizeof(name.ref_str)));
}

std::string LowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

DirectoryContainer::DirectoryContainer(const std::string& path)
    : RootPath(path + "//"), given_path_(path), root_(platform::OpenDirectoryForLookups(RootPath)) {
  ScanRoot(nullptr);
}

DirectoryContainer::DirectoryContainer(const std::string& path,
                                       std::vector<platform::DirectoryEntry> listing)
    : RootPath(path + "//"), given_path_(path), root_(platform::OpenDirectoryForLookups(RootPath)) {
  ScanRoot(&listing);
}

DirectoryContainer::DirectoryContainer(const std::string& path, DirectoryNames names)
    : names_(names),
      RootPath(path + "//"),
      given_path_(path),
      root_(platform::OpenDirectoryForLookups(RootPath)) {
  ScanRoot(nullptr);
  if (names_ == DirectoryNames::kSourceTree) ResolveSourceTree();
}

// One entry per resource: a JSON file before a plain one, two JSON files
// in conflict; plain files of one resource stay as in any directory.
void DirectoryContainer::ResolveSourceTree() {
  HashMap<std::string, std::size_t> json_of;
  auto key = [](const DirectoryEntry& entry) {
    return LowerCase(NameText(entry.name)) + "." + std::to_string(entry.type);
  };
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].json) continue;
    auto [it, added] = json_of.try_emplace(key(entries_[i]), i);
    if (!added) conflicts_.emplace_back(entries_[it->second].path, entries_[i].path);
  }
  std::vector<DirectoryEntry> kept;
  kept.reserve(entries_.size());
  for (DirectoryEntry& entry : entries_) {
    if (!entry.json && json_of.count(key(entry)) != 0) {
      left_aside_.push_back(entry.path);
      continue;
    }
    kept.push_back(std::move(entry));
  }
  entries_ = std::move(kept);
}

DirectoryContainer::~DirectoryContainer() { platform::CloseDirectoryForLookups(root_); }

void DirectoryContainer::ScanRoot(const std::vector<platform::DirectoryEntry>* listing) {
  ScanState state;
  platform::FileIdentity root;
  if (platform::GetFileIdentity(RootPath, &root)) state.path.push_back(root);
  const platform::FileIdentity* here = state.path.empty() ? nullptr : &root;
  if (listing != nullptr)
    ScanListed(RootPath, 0, here, *listing, &state);
  else
    Scan(RootPath, 0, here, &state);
}

// |here| is the identity of |directory|, null when it cannot be told.
void DirectoryContainer::Scan(const std::string& directory, int depth,
                              const platform::FileIdentity* here, ScanState* state) {
  if (depth >= kMaxScanDepth) return;
  std::vector<platform::DirectoryEntry> listing;
  if (!platform::ListDirectory(directory + "*.*", &listing)) return;
  ScanListed(directory, depth, here, listing, state);
}

void DirectoryContainer::ScanListed(const std::string& directory, int depth,
                                    const platform::FileIdentity* here,
                                    const std::vector<platform::DirectoryEntry>& listing,
                                    ScanState* state) {
  // Most of a module's files lie at its top.
  if (depth == 0) entries_.reserve(listing.size());
  for (const platform::DirectoryEntry& item : listing) {
    if (item.name == "." || item.name == "..") continue;
    // Builders link shared override folders in, so a link to a directory is
    // followed like the directory itself.
    const bool is_link_to_directory =
        item.is_symlink && platform::IsDirectory(directory + item.name);
    if (is_link_to_directory && here != nullptr &&
        !state->followed_links.emplace(here->device, here->inode, item.name).second) {
      continue;
    }
    if (item.is_directory || is_link_to_directory)
      ScanSubdirectory(directory + item.name + "//", depth + 1, state);
    else
      AddFile(directory, item.name);
  }
}

void DirectoryContainer::ScanSubdirectory(const std::string& directory, int depth,
                                          ScanState* state) {
  platform::FileIdentity identity;
  if (!platform::GetFileIdentity(directory, &identity)) {
    Scan(directory, depth, nullptr, state);
    return;
  }
  for (const platform::FileIdentity& open : state->path)
    if (open == identity) return;  // a link loop back into the scan path
  state->path.push_back(identity);
  Scan(directory, depth, &identity, state);
  state->path.pop_back();
}

void DirectoryContainer::AddFile(const std::string& directory, const std::string& file_name) {
  char base_name[kBaseNameBuffer];
  char extension[kExtensionBuffer];
  if (!platform::SplitPath(file_name.c_str(), nullptr, 0, nullptr, 0, base_name, sizeof(base_name),
                           extension, sizeof(extension)))
    return;
  if (extension[0] == '\0') return;
  if (names_ == DirectoryNames::kSourceTree && LowerCase(extension) == ".json") {
    // <resref>.<ext>.json: the resource's name and type are in the base name.
    const std::string inner = base_name;
    if (!platform::SplitPath(inner.c_str(), nullptr, 0, nullptr, 0, base_name, sizeof(base_name),
                             extension, sizeof(extension)) ||
        extension[0] == '\0')
      return;
    const ResType type = ExtToResType(extension + 1);
    if (type == kInvalidResType) return;
    entries_.push_back(DirectoryEntry{directory + file_name, MakeResRef(base_name), type, true});
    return;
  }
  const ResType type = ExtToResType(extension + 1);
  if (type == kInvalidResType) return;
  entries_.push_back(DirectoryEntry{directory + file_name, MakeResRef(base_name), type});
}

const DirectoryEntry* DirectoryContainer::FindEntry(FileIndex index) const {
  const std::uint32_t position = static_cast<std::uint32_t>(index);
  if (position >= entries_.size()) return nullptr;
  return &entries_[position];
}

const DirectoryEntry& DirectoryContainer::GetDirectoryEntry(FileIndex index) const {
  const DirectoryEntry* entry = FindEntry(index);
  if (entry == nullptr) throw RuntimeError(given_path_, "Illegal FileIndex");
  return *entry;
}

FileHandle DirectoryContainer::OpenEncapsulatedFile(const ResRef& name, ResType type) {
  if (names_ == DirectoryNames::kSourceTree) {
    // Files lie at any depth under any name's letter case: looked up by entry.
    const std::string wanted = LowerCase(NameText(name));
    for (std::size_t i = entries_.size(); i-- > 0;) {
      if (entries_[i].type == type && LowerCase(NameText(entries_[i].name)) == wanted) {
        std::uint64_t size = 0;
        return ToHandle(OpenEntryForRead(i, &size));
      }
    }
    return 0;
  }
  const std::string file_name = NameText(name) + "." + ResTypeToExtension(type);
  const std::string path = RootPath + file_name;
  std::uint64_t size = 0;
  platform::OsFile file = platform::OpenForReadBelow(root_, path, RootPath.size(), &size);
  if (file == platform::kInvalidFile) {
    // Names are looked up lower-cased, but a builder's file may be saved as
    // Goblin01.UTC; on a case-sensitive file system find it as Windows would.
    const std::string matched = platform::JoinPath(given_path_, file_name);
    if (matched != given_path_ + "/" + file_name) file = platform::OpenForRead(matched);
  }
  return ToHandle(file);
}

platform::OsFile DirectoryContainer::OpenEntryForRead(FileIndex index, std::uint64_t* size) const {
  const DirectoryEntry* entry = FindEntry(index);
  if (entry == nullptr) return platform::kInvalidFile;
  // Every entry's path starts with RootPath.
  return platform::OpenForReadBelow(root_, entry->path, RootPath.size(), size);
}

FileHandle DirectoryContainer::OpenEncapsulatedFileByIndex(FileIndex index) {
  std::uint64_t size = 0;
  return ToHandle(OpenEntryForRead(index, &size));
}

bool DirectoryContainer::CloseEncapsulatedFile(FileHandle handle) {
  if (handle == 0) return false;
  return platform::CloseFile(ToOsFile(handle));
}

bool DirectoryContainer::ReadEncapsulatedFile(FileHandle handle, std::uint32_t /*offset*/,
                                              std::uint32_t bytes_to_read,
                                              std::uint32_t* bytes_read, void* buffer) {
  // Reads continue where the previous read of this handle ended.
  std::size_t done = 0;
  if (!platform::ReadFile(ToOsFile(handle), buffer, bytes_to_read, &done)) return false;
  *bytes_read = static_cast<std::uint32_t>(done);
  return true;
}

std::uint32_t DirectoryContainer::GetEncapsulatedFileSize(FileHandle handle) {
  // A handle that is not an open file makes the reader's system queries
  // fail, and that failure is thrown rather than reported as size 0.
  FileReader reader(ToOsFile(handle));
  return static_cast<std::uint32_t>(reader.GetFileSize());
}

ResType DirectoryContainer::GetEncapsulatedFileType(FileHandle /*handle*/) {
  return kInvalidResType;
}

bool DirectoryContainer::GetEncapsulatedFileEntry(FileIndex index, ResRef* name, ResType* type) {
  const DirectoryEntry* entry = FindEntry(index);
  if (entry == nullptr) return false;
  *name = entry->name;
  *type = entry->type;
  return true;
}

std::uint64_t DirectoryContainer::GetEncapsulatedFileCount() { return entries_.size(); }

}  // namespace kestrane
