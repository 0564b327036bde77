// The manager as one container over its whole index: positions in the
// location list are its file indices, and it issues handles of its own that
// stand for a handle of the container that really holds the file.
#include <cstring>
#include <stdexcept>

#include "common/text_output.h"
#include "resman/resource_manager.h"

FileHandle ResourceManager::IssueHandle() {
  auto next_candidate = [this] {
    FileHandle candidate = m_NextHandle++;
    if (candidate == 0) candidate = m_NextHandle++;
    return candidate;
  };
  FileHandle candidate = next_candidate();
  const FileHandle first = candidate;
  while (m_HandleTable.count(candidate) != 0) {
    candidate = next_candidate();
    if (candidate == first) return 0;
  }
  return candidate;
}

// Opens the location on its container and records a manager handle for it.
// |name| is the entry's 32-byte name, for the warning.
FileHandle ResourceManager::OpenLocation(const ResourceLocation& location, const char* name,
                                         ResType type) {
  const FileHandle container_handle =
      location.Container->OpenEncapsulatedFileByIndex(location.Index);
  if (container_handle == 0) return 0;
  try {
    const FileHandle handle = IssueHandle();
    if (handle == 0) throw std::runtime_error("Failed to build FileHandle");
    m_HandleTable.emplace(handle, OpenHandleEntry{location.Container, container_handle, type});
    return handle;
  } catch (const std::exception& error) {
    location.Container->CloseEncapsulatedFile(container_handle);
    if (m_Log != nullptr)
      m_Log->WriteText("WARNING: Exception '%s' loading resource '%.32s' (type %04X).\n",
                       error.what(), name, static_cast<unsigned>(type));
    throw;
  } catch (...) {
    location.Container->CloseEncapsulatedFile(container_handle);
    throw;
  }
}

FileHandle ResourceManager::OpenEncapsulatedFile(const ResRef& name, ResType type) {
  auto indexed = m_ResourceIndex.find(MakeResourceKey(type, ResRefToString(name)));
  if (indexed == m_ResourceIndex.end()) return 0;
  return OpenLocation(m_Locations[indexed->second], name.ref_str, type);
}

FileHandle ResourceManager::OpenEncapsulatedFileByIndex(FileIndex index) {
  if (index >= m_Locations.size()) return 0;
  ResRef name{};
  ResType type = InvalidResType;
  if (!GetEncapsulatedFileEntry(index, &name, &type)) return 0;
  return OpenLocation(m_Locations[index], name.ref_str, type);
}

bool ResourceManager::CloseEncapsulatedFile(FileHandle handle) {
  auto open = m_HandleTable.find(handle);
  if (open == m_HandleTable.end()) return false;
  // The entry goes only once its container has been asked: a container that
  // fails here leaves the handle recorded, for Unload to report and close.
  const bool closed = open->second.Container->CloseEncapsulatedFile(open->second.ContainerHandle);
  m_HandleTable.erase(open);
  return closed;
}

bool ResourceManager::ReadEncapsulatedFile(FileHandle handle, std::uint32_t offset,
                                           std::uint32_t bytes_to_read, std::uint32_t* bytes_read,
                                           void* buffer) {
  auto open = m_HandleTable.find(handle);
  if (open == m_HandleTable.end()) return false;
  return open->second.Container->ReadEncapsulatedFile(open->second.ContainerHandle, offset,
                                                      bytes_to_read, bytes_read, buffer);
}

std::uint32_t ResourceManager::GetEncapsulatedFileSize(FileHandle handle) {
  auto open = m_HandleTable.find(handle);
  if (open == m_HandleTable.end()) return 0;
  return open->second.Container->GetEncapsulatedFileSize(open->second.ContainerHandle);
}

ResType ResourceManager::GetEncapsulatedFileType(FileHandle handle) {
  auto open = m_HandleTable.find(handle);
  if (open == m_HandleTable.end()) return InvalidResType;
  return open->second.Type;
}

bool ResourceManager::GetEncapsulatedFileEntry(FileIndex index, ResRef* name, ResType* type) {
  if (index >= m_Locations.size()) return false;
  const ResourceLocation& location = m_Locations[index];
  return location.Container->GetEncapsulatedFileEntry(location.Index, name, type);
}

std::uint64_t ResourceManager::GetEncapsulatedFileCount() { return m_Locations.size(); }
