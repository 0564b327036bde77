// The manager as one container over its whole index: positions in the
// index are its file indices, and it issues handles of its own that stand
// for a handle of the container that really holds the file.
#include <stdexcept>

#include "common/exception.h"
#include "common/text_output.h"
#include "resman/resource_manager.h"

namespace kestrane {

// Opens the location on its container and records a manager handle for it.
// |name| is the entry's 32-byte name, for the warning.
FileHandle ResourceManager::OpenLocation(const ResourceLocation& location, const char* name,
                                         ResType type) {
  const FileHandle container_handle =
      location.container->OpenEncapsulatedFileByIndex(location.index);
  if (container_handle == 0) return 0;
  try {
    const FileHandle handle = handle_table_.Issue();
    if (handle == 0) throw RuntimeError("Failed to build FileHandle");
    handle_table_.Record(handle, OpenHandleEntry{location.container, container_handle, type});
    return handle;
  } catch (const std::exception& error) {
    location.container->CloseEncapsulatedFile(container_handle);
    if (log_ != nullptr)
      log_->WriteText("WARNING: Exception '%s' loading resource '%.32s' (type %04X).\n",
                      ErrorText(error).c_str(), name, static_cast<unsigned>(type));
    throw;
  } catch (...) {
    location.container->CloseEncapsulatedFile(container_handle);
    throw;
  }
}

FileHandle ResourceManager::OpenEncapsulatedFile(const ResRef& name, ResType type) {
  const ResourceLocation* location = resource_index_.Find(type, ResRefToString(name));
  if (location == nullptr) return 0;
  return OpenLocation(*location, name.ref_str, type);
}

FileHandle ResourceManager::OpenEncapsulatedFileByIndex(FileIndex index) {
  const ResourceLocation* location = resource_index_.At(index);
  if (location == nullptr) return 0;
  ResRef name{};
  ResType type = kInvalidResType;
  if (!GetEncapsulatedFileEntry(index, &name, &type)) return 0;
  return OpenLocation(*location, name.ref_str, type);
}

bool ResourceManager::CloseEncapsulatedFile(FileHandle handle) {
  const OpenHandleEntry* open = handle_table_.Find(handle);
  if (open == nullptr) return false;
  // The entry goes only once its container has been asked: a container that
  // fails here leaves the handle recorded, for Unload to report and close.
  const bool closed = open->container->CloseEncapsulatedFile(open->container_handle);
  handle_table_.Erase(handle);
  return closed;
}

bool ResourceManager::ReadEncapsulatedFile(FileHandle handle, std::uint32_t offset,
                                           std::uint32_t bytes_to_read, std::uint32_t* bytes_read,
                                           void* buffer) {
  const OpenHandleEntry* open = handle_table_.Find(handle);
  if (open == nullptr) return false;
  return open->container->ReadEncapsulatedFile(open->container_handle, offset, bytes_to_read,
                                               bytes_read, buffer);
}

std::uint32_t ResourceManager::GetEncapsulatedFileSize(FileHandle handle) {
  const OpenHandleEntry* open = handle_table_.Find(handle);
  if (open == nullptr) return 0;
  return open->container->GetEncapsulatedFileSize(open->container_handle);
}

ResType ResourceManager::GetEncapsulatedFileType(FileHandle handle) {
  const OpenHandleEntry* open = handle_table_.Find(handle);
  return open == nullptr ? kInvalidResType : open->type;
}

bool ResourceManager::GetEncapsulatedFileEntry(FileIndex index, ResRef* name, ResType* type) {
  const ResourceLocation* location = resource_index_.At(index);
  if (location == nullptr) return false;
  return location->container->GetEncapsulatedFileEntry(location->index, name, type);
}

std::uint64_t ResourceManager::GetEncapsulatedFileCount() { return resource_index_.size(); }

}  // namespace kestrane
