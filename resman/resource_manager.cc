// The manager's life: its instance directory under the temporary directory,
// the liveness token that marks that directory as in use, the removal of
// directories that dead instances left behind, Unload and teardown.
#include "resman/resource_manager.h"

#include <string>
#include <vector>

#include "common/format_bounded.h"
#include "common/text_output.h"
#include "containers/directory_container.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "resman/granny_bridge.h"
#include "tlk/talk_table.h"

namespace {

constexpr char kInstancePrefix[] = "Morvath_";
constexpr std::size_t kInstancePrefixLength = sizeof(kInstancePrefix) - 1;
// Names of the instance form tried when the first one is taken by someone
// else; bounded so an unwritable temporary directory cannot stall start-up.
constexpr unsigned kInstanceNameAttempts = 64;

// The token that stands for an instance's named event. The extension keeps
// it out of the "Morvath_*." scan, which lists names without one.
std::string TokenName(const std::string& temporary_path, const std::string& instance_name) {
  return temporary_path + instance_name + ".lock";
}

std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

std::string InstanceName(unsigned long long number) {
  char name[32];
  FormatBounded(name, sizeof(name), "Morvath_%llu", number);
  return name;
}

}  // namespace

ResourceManager::ResourceManager(TextOutput* log) : m_Log(log) {
  const std::string temporary_path = platform::TemporaryDirectory();
  // The token is a file in the temporary directory, so that directory has to
  // exist before the token is taken (it normally does).
  if (!temporary_path.empty()) platform::CreateDirectory(WithoutTrailingSeparator(temporary_path));
  ChooseInstanceName(temporary_path);
  PrepareInstanceDirectory(temporary_path);
}

ResourceManager::~ResourceManager() {
  Unload();
  const std::string directory = WithoutTrailingSeparator(m_InstanceDirectory);
  if (platform::IsOwnDirectory(directory)) platform::RemoveDirectory(directory);
  m_InstanceEvent.Release();
}

const std::string& ResourceManager::GetInstanceDirectory() const { return m_InstanceDirectory; }

ResourceManager::ResourceKey ResourceManager::MakeResourceKey(ResType type,
                                                              const std::string& name) {
  ResourceKey key = std::to_string(type);
  key += 'T';
  key += name;
  return key;
}

// The instance name is "Morvath_" and the process id. Its token is taken
// before any directory work, so this instance's own directory is seen as in
// use by the defunct scan. A name whose token or directory exists and is not
// this user's own (planted in a shared temporary directory) is passed over
// for another of the same form.
void ResourceManager::ChooseInstanceName(const std::string& temporary_path) {
  const unsigned long long pid = platform::ProcessId();
  const std::string first_name = InstanceName(pid);
  for (unsigned attempt = 0; attempt < kInstanceNameAttempts; ++attempt) {
    const std::string name = InstanceName(pid + attempt * 4294967296ULL);
    const std::string token = TokenName(temporary_path, name);
    m_InstanceName = name;
    m_InstanceDirectory = temporary_path + name + "/";
    if (!m_InstanceEvent.Acquire(token)) {
      // Nothing there at all: the temporary directory itself is unusable and
      // no other name would fare better.
      if (!platform::PathExists(token)) break;
      continue;
    }
    const std::string directory = WithoutTrailingSeparator(m_InstanceDirectory);
    if (platform::PathExists(directory) && !platform::IsOwnDirectory(directory)) {
      m_InstanceEvent.Release();
      continue;
    }
    break;
  }
  if (m_InstanceName != first_name && m_Log != nullptr) {
    m_Log->WriteText(
        "WARNING: Resource manager instance directory '%s' is not owned by this user; using "
        "'%s' instead.\n",
        (temporary_path + first_name + "/").c_str(), m_InstanceDirectory.c_str());
  }
}

void ResourceManager::PrepareInstanceDirectory(const std::string& temporary_path) {
  // Whatever an earlier process with the same id left behind goes first.
  ShallowClearDirectory(m_InstanceDirectory);
  RemoveDefunctInstanceDirectories(temporary_path);
  const std::string directory = WithoutTrailingSeparator(m_InstanceDirectory);
  platform::CreateDirectory(directory, /*private_to_user=*/true);
  m_InstanceDirectoryOwned = platform::IsOwnDirectory(directory);
}

// Deletes the files of a directory and removes its empty subdirectories,
// without descending. Links are removed themselves, never followed, and only
// this user's own directories are touched.
void ResourceManager::ShallowClearDirectory(const std::string& directory) {
  const std::string root = WithoutTrailingSeparator(directory);
  if (!platform::IsOwnDirectory(root)) return;
  std::vector<platform::DirectoryEntry> entries;
  if (!platform::ListDirectory(root + "/*.*", &entries)) return;
  for (const platform::DirectoryEntry& entry : entries) {
    const std::string path = root + "/" + entry.name;
    if (entry.is_directory) {
      if (platform::IsOwnDirectory(path)) platform::RemoveDirectory(path);
    } else {
      platform::DeleteFile(path);
    }
  }
}

void ResourceManager::RemoveDefunctInstanceDirectories(const std::string& temporary_path) {
  const std::string scan_root = temporary_path.empty() ? "/" : temporary_path;
  std::vector<platform::DirectoryEntry> entries;
  if (!platform::ListDirectory(scan_root + "Morvath_*.", &entries)) return;
  for (const platform::DirectoryEntry& entry : entries) {
    if (!entry.is_directory) continue;
    if (entry.name.compare(0, kInstancePrefixLength, kInstancePrefix) != 0) continue;
    const std::string token = TokenName(scan_root, entry.name);
    if (platform::LivenessToken::IsHeld(token)) continue;
    const std::string path = scan_root + entry.name;
    // Another user's directory is theirs to clean.
    if (!platform::IsOwnDirectory(path)) continue;
    if (m_Log != nullptr)
      m_Log->WriteText("Cleaning up defunct resource manager instance '%s'...\n",
                       entry.name.c_str());
    ShallowClearDirectory(path);
    if (platform::RemoveDirectory(path)) platform::LivenessToken::RemoveStale(token);
  }
}

std::string ResourceManager::HomeFirstPath(const std::string& relative) const {
  const std::string home = platform::JoinPath(m_HomeDirectory, relative);
  if (platform::PathExists(home)) return home;
  return platform::JoinPath(m_InstallDirectory, relative);
}

void ResourceManager::Unload() {
  m_BaseTalkTable.Reset();
  m_AlternateTalkTable.Reset();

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
