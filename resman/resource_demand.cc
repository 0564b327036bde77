// Demand and release: a demanded resource is handed out as a file path, the
// file of a mounted directory in place or a copy extracted from an archive
// into the instance directory. Demands of one resource share one file.
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/exception.h"
#include "common/format_bounded.h"
#include "common/text_output.h"
#include "containers/directory_container.h"
#include "platform/file.h"
#include "platform/path_split.h"
#include "resman/resource_manager.h"

namespace kestrane {

namespace {

// Large enough that an area file of an archived module takes a few reads.
constexpr std::uint32_t kExtractionChunk = 1u << 20;

// |file| is the file concerned, when there is one.
[[noreturn]] void ThrowFormatted(const char* format, const char* argument,
                                 const std::string& file = std::string()) {
  char message[512];
  FormatBounded(message, sizeof(message), format, argument);
  throw RuntimeError(file, message);
}

// Preallocates the file to the resource's size, then copies the resource
// through one buffer of at most a chunk.
void WriteExtractedFile(platform::OsFile file, ResourceContainer* container, FileHandle handle) {
  const std::uint32_t size = container->GetEncapsulatedFileSize(handle);
  std::uint64_t position = 0;
  if (platform::SeekFile(file, size, platform::SeekOrigin::kBegin, &position) && position != 0) {
    platform::SetEndOfFile(file);
    platform::SeekFile(file, 0, platform::SeekOrigin::kBegin, &position);
  }

  std::vector<unsigned char> buffer(size < kExtractionChunk ? size : kExtractionChunk);
  std::uint32_t offset = 0;
  std::uint32_t remaining = size;
  while (remaining != 0) {
    const std::uint32_t chunk = remaining < kExtractionChunk ? remaining : kExtractionChunk;
    std::uint32_t bytes_read = 0;
    // A read that delivers nothing (or more than asked) while bytes remain
    // would never finish the copy: it counts as a failed read.
    if (!container->ReadEncapsulatedFile(handle, offset, chunk, &bytes_read, buffer.data()) ||
        bytes_read == 0 || bytes_read > chunk) {
      throw RuntimeError("ReadEncapsulatedFile failed");
    }
    std::size_t written = 0;
    if (!platform::WriteFile(file, buffer.data(), bytes_read, &written))
      throw RuntimeError("WriteFile failed");
    if (written < bytes_read) throw RuntimeError("Short write");
    offset += bytes_read;
    remaining -= bytes_read;
  }
}

}  // namespace

std::string ResourceManager::SourceOf(const ResRef& name, ResType type) const {
  const ResourceLocation* location = resource_index_.Find(type, ResRefToString(name));
  return location != nullptr ? search_tiers_.SourceOf(location->container) : std::string();
}

namespace {

// |file| was opened with its |size|; it is closed here.
bool ReadWholeFile(platform::OsFile file, std::uint64_t size, std::vector<std::uint8_t>* bytes) {
  if (file == platform::kInvalidFile) return false;
  // An empty file counts as a failure, and so does one larger than 4294967295 bytes, the most a
  // 32-bit size can hold.
  bool ok = size != 0 && size <= 0xFFFFFFFFu;
  if (ok) bytes->resize(static_cast<std::size_t>(size));
  for (std::size_t total = 0; ok && total < bytes->size();) {
    std::size_t done = 0;
    // A read of 0 bytes before |size| is reached means the file ended early; treating it as
    // failure also keeps the loop from running forever. Bytes already read stay in |bytes|, and
    // the caller clears them.
    ok = platform::ReadFile(file, bytes->data() + total, bytes->size() - total, &done) && done != 0;
    total += done;
  }
  platform::CloseFile(file);
  return ok;
}

}  // namespace

bool ResourceManager::ReadResource(const ResRef& ref, ResType type,
                                   std::vector<std::uint8_t>* bytes, std::string* source) {
  bytes->clear();
  try {
    const std::string name = ResRefToString(ref);
    ValidateResourceName(name);
    if (name.empty()) return false;
    const ResourceLocation* location = resource_index_.Find(type, name);
    if (location == nullptr) return false;
    if (source != nullptr) *source = search_tiers_.SourceOf(location->container);
    if (location->tier == kDirectoryTier) {
      auto* directory = static_cast<DirectoryContainer*>(location->container);
      std::uint64_t size = 0;
      const platform::OsFile file = directory->OpenEntryForRead(location->index, &size);
      if (ReadWholeFile(file, size, bytes)) return true;
      bytes->clear();
      return false;
    }
    ResourceContainer* container = location->container;
    const std::unique_lock<std::mutex> container_lock = LockForReading(container);
    const FileHandle handle = container->OpenEncapsulatedFileByIndex(location->index);
    if (handle == 0) return false;
    bool ok = true;
    try {
      const std::uint32_t size = container->GetEncapsulatedFileSize(handle);
      ok = size != 0;
      if (ok) bytes->resize(size);
      for (std::uint32_t offset = 0; ok && offset < size;) {
        std::uint32_t read = 0;
        ok = container->ReadEncapsulatedFile(handle, offset, size - offset, &read,
                                             bytes->data() + offset) &&
             read != 0 && read <= size - offset;
        offset += read;
      }
    } catch (...) {
      ok = false;
    }
    container->CloseEncapsulatedFile(handle);
    if (!ok) bytes->clear();
    return ok;
  } catch (const std::exception&) {
    bytes->clear();
    return false;
  }
}

std::unique_lock<std::mutex> ResourceManager::LockForReading(ResourceContainer* container) {
  if (container->ReadsSideBySide()) return {};
  // Every mounted container that needs a lock was given one by the load.
  const auto found = reading_locks_.find(container);
  if (found == reading_locks_.end()) return {};
  return std::unique_lock<std::mutex>(found->second);
}

DemandedFile ResourceManager::Demand(const ResRef& name, ResType type, TextOutput* log) {
  return Demand(ResRefToString(name), type, log);
}

DemandedFile ResourceManager::Demand(const std::string& name, ResType type, TextOutput* log) {
  ResourceKey key = MakeResourceKey(type, name);
  std::unique_lock<std::mutex> lock;
  DemandTable::Entries& entries = demand_table_.ShardOf(key, &lock);
  auto demanded = entries.find(key);
  if (demanded != entries.end()) {
    ++demanded->second.references;
    try {
      return DemandedFile{std::move(key), demanded->second.path, demanded->second.extracted};
    } catch (...) {
      --demanded->second.references;
      throw;
    }
  }

  ValidateResourceName(name);
  if (name.empty()) throw RuntimeError("Attempted to demand load the null resource.");

  const ResourceLocation* location = resource_index_.Find(type, name);
  if (location == nullptr) ThrowFormatted("Failed to locate RESREF '%s'", name.c_str());

  if (location->tier == kDirectoryTier) {
    // Directory files are handed out where they lie; nothing is copied.
    auto* directory = static_cast<DirectoryContainer*>(location->container);
    DemandedFile file{std::move(key), directory->GetDirectoryEntry(location->index).path, false};
    entries.emplace(file.key, DemandEntry{file.path, 1, false});
    return file;
  }
  return Extract(*location, key, name, type, &entries, log != nullptr ? log : log_);
}

// Copies the resource into the instance directory. On any failure nothing
// is left behind: no handle, no file, no demand entry.
DemandedFile ResourceManager::Extract(const ResourceLocation& location, const ResourceKey& key,
                                      const std::string& name, ResType type,
                                      DemandTable::Entries* entries, TextOutput* log) {
  ResourceContainer* container = location.container;
  const std::unique_lock<std::mutex> container_lock = LockForReading(container);
  FileHandle handle = 0;
  platform::OsFile file = platform::kInvalidFile;
  DemandedFile demanded;
  demanded.extracted = true;
  bool path_formed = false;
  try {
    handle = container->OpenEncapsulatedFileByIndex(location.index);
    if (handle == 0) ThrowFormatted("Failed to open RESREF '%s'", name.c_str());

    demanded.path = instance_directory_.path() + name + "." + ResTypeToExtension(type);
    path_formed = true;
    // Never written into a directory that is not this user's own.
    if (instance_directory_.owned()) file = platform::CreatePrivateFile(demanded.path);
    if (file == platform::kInvalidFile)
      ThrowFormatted("CreateFile( %s ) failed", demanded.path.c_str(), demanded.path);

    WriteExtractedFile(file, container, handle);

    demanded.key = key;
    entries->emplace(key, DemandEntry{demanded.path, 1, true});
  } catch (...) {
    if (handle != 0) container->CloseEncapsulatedFile(handle);
    if (file != platform::kInvalidFile) platform::CloseFile(file);
    if (path_formed) platform::DeleteFile(demanded.path);
    // Only failures of the standard kind are logged; every failure passes on.
    try {
      throw;
    } catch (const std::exception& error) {
      if (log != nullptr)
        log->WriteText("WARNING: Exception '%s' loading resource '%s' (type %04X).\n",
                       ErrorText(error).c_str(), name.c_str(), static_cast<unsigned>(type));
    } catch (...) {
    }
    throw;
  }
  platform::CloseFile(file);
  container->CloseEncapsulatedFile(handle);
  return demanded;
}

void ResourceManager::Release(const std::string& path) {
  char name[260];
  char extension[32];
  if (!platform::SplitPath(path.c_str(), nullptr, 0, nullptr, 0, name, sizeof(name), extension,
                           sizeof(extension)) ||
      extension[0] == '\0') {
    std::string message;
    try {
      message = "Illegal resource path '" + path + "'.";
    } catch (const std::bad_alloc&) {
      throw RuntimeError(path, "Illegal resource path.");
    }
    throw RuntimeError(path, message);
  }

  ResourceKey key;
  try {
    const ResType type = ExtToResType(extension + 1);
    // Names are indexed under their first 32 characters: a directory file
    // with a longer name was demanded, and is released, under that cut name.
    key = MakeResourceKey(type, AsciiLowerCase(std::string(name, strnlen(name, sizeof(ResRef)))));
  } catch (const std::exception&) {
    return;
  }
  ReleaseKey(key, path);
}

// Uses the key kept from Demand, so no path is taken apart; the path serves only the error
// message.
void ResourceManager::Release(const DemandedFile& file) { ReleaseKey(file.key, file.path); }

void ResourceManager::ReleaseKey(const ResourceKey& key, const std::string& path) {
  std::unique_lock<std::mutex> lock;
  DemandTable::Entries& entries = demand_table_.ShardOf(key, &lock);
  auto demanded = entries.find(key);
  if (demanded != entries.end()) {
    if (--demanded->second.references == 0) {
      if (demanded->second.extracted) platform::DeleteFile(demanded->second.path);
      entries.erase(demanded);
    }
    return;
  }

  if (log_ != nullptr)
    log_->WriteText(
        "ERROR: ResourceManager::Release: Attempted to release resource '%s' after it was "
        "already released (or it was never demanded in the first place).\nCheck also that a "
        "resource extension mapping exists in ExtToResType for this resource type.\n",
        path.c_str());
  throw RuntimeError("Attempted to release unknown resource!");
}

}  // namespace kestrane
