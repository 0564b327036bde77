// Demand and release: a demanded resource is handed out as a file path, the
// file of a mounted directory in place or a copy extracted from an archive
// into the instance directory. Demands of one resource share one file.
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "common/format_bounded.h"
#include "common/text_output.h"
#include "containers/directory_container.h"
#include "platform/file.h"
#include "platform/path_split.h"
#include "resman/resource_manager.h"

namespace {

constexpr std::uint32_t kExtractionChunk = 4096;

[[noreturn]] void ThrowFormatted(const char* format, const char* argument) {
  char message[512];
  FormatBounded(message, sizeof(message), format, argument);
  throw std::runtime_error(message);
}

}  // namespace

std::string ResourceManager::Demand(const ResRef& name, ResType type) {
  return Demand(ResRefToString(name), type);
}

std::string ResourceManager::Demand(const std::string& name, ResType type) {
  const ResourceKey key = MakeResourceKey(type, name);
  auto demanded = m_DemandTable.find(key);
  if (demanded != m_DemandTable.end()) {
    ++demanded->second.References;
    try {
      return demanded->second.Path;
    } catch (...) {
      --demanded->second.References;
      throw;
    }
  }

  ValidateResourceName(name);
  if (name.empty()) throw std::runtime_error("Attempted to demand load the null resource.");

  auto indexed = m_ResourceIndex.find(key);
  if (indexed == m_ResourceIndex.end())
    ThrowFormatted("Failed to locate RESREF '%s'", name.c_str());
  const ResourceLocation location = m_Locations[indexed->second];

  if (location.Tier == kDirectoryTier) {
    // Directory files are handed out where they lie; nothing is copied.
    auto* directory = static_cast<DirectoryContainer*>(location.Container);
    std::string path = directory->GetDirectoryEntry(location.Index).path;
    m_DemandTable.emplace(key, DemandEntry{path, 1, false});
    return path;
  }
  return ExtractResource(location, key, name, type);
}

// Copies the resource into the instance directory. On any failure nothing
// is left behind: no handle, no file, no demand entry.
std::string ResourceManager::ExtractResource(const ResourceLocation& location,
                                             const ResourceKey& key, const std::string& name,
                                             ResType type) {
  ResourceContainer* container = location.Container;
  FileHandle handle = 0;
  platform::OsFile file = platform::kInvalidFile;
  std::string path;
  bool path_formed = false;
  try {
    handle = container->OpenEncapsulatedFileByIndex(location.Index);
    if (handle == 0) ThrowFormatted("Failed to open RESREF '%s'", name.c_str());

    path = instance_directory_.path() + name + "." + ResTypeToExtension(type);
    path_formed = true;
    // Never written into a directory that is not this user's own.
    if (instance_directory_.owned()) file = platform::CreatePrivateFile(path);
    if (file == platform::kInvalidFile) ThrowFormatted("CreateFile( %s ) failed", path.c_str());

    WriteExtractedFile(file, container, handle);

    m_DemandTable.emplace(key, DemandEntry{path, 1, true});
  } catch (...) {
    if (handle != 0) container->CloseEncapsulatedFile(handle);
    if (file != platform::kInvalidFile) platform::CloseFile(file);
    if (path_formed) platform::DeleteFile(path);
    // Only failures of the standard kind are logged; every failure passes on.
    try {
      throw;
    } catch (const std::exception& error) {
      if (m_Log != nullptr)
        m_Log->WriteText("WARNING: Exception '%s' loading resource '%s' (type %04X).\n",
                         error.what(), name.c_str(), static_cast<unsigned>(type));
    } catch (...) {
    }
    throw;
  }
  platform::CloseFile(file);
  container->CloseEncapsulatedFile(handle);
  return path;
}

// Preallocates the file to the resource's size, then copies the resource
// through one 4096-byte buffer.
void ResourceManager::WriteExtractedFile(platform::OsFile file, ResourceContainer* container,
                                         FileHandle handle) {
  const std::uint32_t size = container->GetEncapsulatedFileSize(handle);
  std::uint64_t position = 0;
  if (platform::SeekFile(file, size, platform::SeekOrigin::kBegin, &position) && position != 0) {
    platform::SetEndOfFile(file);
    platform::SeekFile(file, 0, platform::SeekOrigin::kBegin, &position);
  }

  unsigned char buffer[kExtractionChunk];
  std::uint32_t offset = 0;
  std::uint32_t remaining = size;
  while (remaining != 0) {
    const std::uint32_t chunk = remaining < kExtractionChunk ? remaining : kExtractionChunk;
    std::uint32_t bytes_read = 0;
    // A read that delivers nothing (or more than asked) while bytes remain
    // would never finish the copy: it counts as a failed read.
    if (!container->ReadEncapsulatedFile(handle, offset, chunk, &bytes_read, buffer) ||
        bytes_read == 0 || bytes_read > chunk) {
      throw std::runtime_error("ReadEncapsulatedFile failed");
    }
    std::size_t written = 0;
    if (!platform::WriteFile(file, buffer, bytes_read, &written))
      throw std::runtime_error("WriteFile failed");
    if (written < bytes_read) throw std::runtime_error("Short write");
    offset += bytes_read;
    remaining -= bytes_read;
  }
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
      throw std::runtime_error("Illegal resource path.");
    }
    throw std::runtime_error(message);
  }

  std::map<ResourceKey, DemandEntry>::iterator demanded;
  try {
    const ResType type = ExtToResType(extension + 1);
    // Names are indexed under their first 32 characters: a directory file
    // with a longer name was demanded, and is released, under that cut name.
    const ResourceKey key =
        MakeResourceKey(type, AsciiLowerCase(std::string(name, strnlen(name, sizeof(ResRef)))));
    demanded = m_DemandTable.find(key);
  } catch (const std::exception&) {
    return;
  }

  if (demanded != m_DemandTable.end()) {
    if (--demanded->second.References == 0) {
      if (demanded->second.Extracted) platform::DeleteFile(demanded->second.Path);
      m_DemandTable.erase(demanded);
    }
    return;
  }

  if (m_Log != nullptr)
    m_Log->WriteText(
        "ERROR: ResourceManager::Release: Attempted to release resource '%s' after it was "
        "already released (or it was never demanded in the first place).\nCheck also that a "
        "resource extension mapping exists in ExtToResType for this resource type.\n",
        path.c_str());
  throw std::runtime_error("Attempted to release unknown resource!");
}
