// The manager's life: construction with its instance directory, Unload with
// its leak warnings, and teardown.
#include "resman/resource_manager.h"

#include <string>
#include <vector>

#include "common/text_output.h"
#include "containers/directory_container.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "resman/granny_bridge.h"

ResourceManager::ResourceManager(TextOutput* log)
    : m_Log(log), talk_tables_(log), instance_directory_(log) {}

// The instance directory goes with its member, after the unload.
ResourceManager::~ResourceManager() { Unload(); }

const std::string& ResourceManager::GetInstanceDirectory() const {
  return instance_directory_.path();
}

ResourceManager::ResourceKey ResourceManager::MakeResourceKey(ResType type,
                                                              const std::string& name) {
  ResourceKey key = std::to_string(type);
  key += 'T';
  key += name;
  return key;
}

void ResourceManager::Unload() {
  talk_tables_.Clear();

  for (const auto& [handle, entry] : m_HandleTable) {
    if (m_Log != nullptr)
      m_Log->WriteText("WARNING: Closing leaked ResourceManager handle %08X\n",
                       static_cast<unsigned>(handle & 0xFFFFFFFFu));
    entry.Container->CloseEncapsulatedFile(entry.ContainerHandle);
  }
  m_HandleTable.clear();

  for (const auto& [key, entry] : m_DemandTable) {
    if (m_Log != nullptr)
      m_Log->WriteText("WARNING: Unloading leaked resource '%s' (%lu refs)...\n",
                       entry.Path.c_str(), static_cast<unsigned long>(entry.References));
    if (entry.Extracted) platform::DeleteFile(entry.Path);
  }
  m_DemandTable.clear();

  m_ResourceIndex.clear();
  m_Locations.clear();
  for (std::vector<ResourceContainer*>& tier : m_SearchTiers) tier.clear();

  m_ErfLongArchives.clear();
  m_ErfShortArchives.clear();
  m_Directories.clear();
  m_ZipArchives.clear();
  m_KeyArchives.clear();
}

bool ResourceManager::ResolveStrRef(std::uint32_t str_ref, std::string* text) {
  return talk_tables_.ResolveStrRef(str_ref, text);
}
