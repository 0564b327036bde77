#include "app/output_paths.h"

#include <cstring>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ascii.h"
#include "platform/directory.h"
#include "platform/file.h"

namespace kestrane {

namespace {

using Identity = std::pair<std::uint64_t, std::uint64_t>;

// The game's directories below a base directory that the run lists and
// reads from.
const char* const kReadDirectories[] = {"Modules", "HAK", "pwc", "override",
                                        "Data",    "tlk", "nwm", "data"};
// What the run reads from a base directory itself: its talk table and the
// first game's keys (and nothing else there, so a report kept beside them
// is written again by the next run).
const char* const kBaseExtensions[] = {".tlk", ".key", ".bif"};

bool HasBaseExtension(const std::string& path) {
  for (const char* extension : kBaseExtensions) {
    const std::size_t length = std::strlen(extension);
    if (path.size() >= length &&
        AsciiEqualsIgnoreCase(std::string_view(path).substr(path.size() - length), extension))
      return true;
  }
  return false;
}

class ReadDirectories {
 public:
  explicit ReadDirectories(const RunSettings& settings) {
    for (const std::string* base : {&settings.home_directory, &settings.install_directory}) {
      Add(*base, &bases_);
      for (const char* name : kReadDirectories) Add(platform::JoinPath(*base, name), &read_);
      const std::string modules = platform::JoinPath(*base, "Modules");
      Add(platform::JoinPath(modules, settings.module_name), &modules_);
      // Each campaign's directory holds templates too.
      const std::string campaigns = platform::JoinPath(*base, "Campaigns");
      std::vector<platform::DirectoryEntry> entries;
      if (!platform::ListDirectory(campaigns + "/*.*", &entries)) continue;
      for (const platform::DirectoryEntry& entry : entries) {
        if (entry.is_directory) Add(campaigns + "/" + entry.name, &read_);
      }
    }
  }

  bool IsModule(const std::string& directory) const { return Holds(modules_, directory); }
  bool IsBase(const std::string& directory) const { return Holds(bases_, directory); }
  bool IsRead(const std::string& directory) const {
    return Holds(read_, directory) || Holds(modules_, directory);
  }

 private:
  static void Add(const std::string& directory, std::set<Identity>* identities) {
    platform::FileIdentity identity;
    if (platform::IsDirectory(directory) && platform::GetFileIdentity(directory, &identity))
      identities->insert({identity.device, identity.inode});
  }
  static bool Holds(const std::set<Identity>& identities, const std::string& directory) {
    platform::FileIdentity identity;
    return platform::GetFileIdentity(directory, &identity) &&
           identities.count({identity.device, identity.inode}) != 0;
  }

  std::set<Identity> bases_;
  std::set<Identity> read_;
  std::set<Identity> modules_;
};

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string RefusedReport(const std::string& path, const ReadDirectories& directories) {
  switch (platform::GetPathKind(path)) {
    case platform::PathKind::kDirectory:
      // Any other directory is refused with the other checks of places.
      if (directories.IsModule(path))
        return "The report file '" + path + "' is the module directory.";
      return {};
    case platform::PathKind::kRegularFile: {
      std::string file = path;
      if (!platform::ResolvePath(path, &file)) file = path;
      const std::string parent = ParentOf(file);
      if (directories.IsRead(parent) || (directories.IsBase(parent) && HasBaseExtension(file))) {
        return "The report file '" + path +
               "' is a file of the game or the module that the run reads or rewrites.";
      }
      return {};
    }
    case platform::PathKind::kMissing:
    case platform::PathKind::kOther:
      return {};
  }
  return {};
}

}  // namespace

std::string RefusedOutputPath(const RunSettings& settings) {
  if (settings.report_path.empty() && settings.backup_directory.empty() &&
      settings.restore_path.empty())
    return {};
  const ReadDirectories directories(settings);
  if (!settings.restore_path.empty() && directories.IsModule(settings.restore_path)) {
    return "The backup to restore '" + settings.restore_path +
           "' is the module directory: a restore takes area files from a backup into it.";
  }
  if (!settings.report_path.empty()) {
    std::string refused = RefusedReport(settings.report_path, directories);
    if (!refused.empty()) return refused;
  }
  if (!settings.backup_directory.empty() && directories.IsRead(settings.backup_directory)) {
    return "The backup directory '" + settings.backup_directory + "' is " +
           (directories.IsModule(settings.backup_directory) ? "the module directory"
                                                            : "a directory the run reads from") +
           ": backups kept there would be taken for the module's resources.";
  }
  return {};
}

}  // namespace kestrane
