#include "app/backup_restore.h"

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "app/display_path.h"
#include "app/module_lock.h"
#include "app/run_driver.h"
#include "app/standard_error.h"
#include "platform/ascii.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/replacement_file.h"
#include "platform/whole_file.h"

namespace kestrane {

namespace {

// A backup's area name and number: "gate.git" is gate, 0; "gate.2.GIT" is
// gate, 2. False for a name that is no area file.
bool ParseBackupName(const std::string& name, std::string* area, unsigned* number) {
  if (name.size() < 5 || !AsciiEqualsIgnoreCase(name.substr(name.size() - 4), ".git")) return false;
  std::string stem = name.substr(0, name.size() - 4);
  *number = 0;
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos && dot + 1 < stem.size() &&
      stem.find_first_not_of("0123456789", dot + 1) == std::string::npos &&
      stem.size() - dot <= 7) {
    *number = static_cast<unsigned>(std::stoul(stem.substr(dot + 1)));
    stem.resize(dot);
  }
  *area = stem;
  return !stem.empty();
}

// Copies |source| over |target| through a new file beside it.
bool PutBack(const std::string& source, const std::string& target, std::string* error) {
  std::vector<std::uint8_t> bytes;
  std::string reason;
  if (platform::ReadWholeFile(source, &bytes, &reason) != platform::WholeFileRead::kRead) {
    *error = "cannot read it";
    return false;
  }
  platform::ReplacementFile file;
  if (!file.Create(target)) {
    *error = file.error();
    return false;
  }
  // The platform's write puts all the bytes or fails.
  std::size_t done = 0;
  if (!platform::WriteFile(file.file(), bytes.data(), bytes.size(), &done) ||
      done != bytes.size()) {
    *error = "write failed";
    return false;
  }
  if (!file.Commit()) {
    *error = file.error();
    return false;
  }
  return true;
}

std::string ModuleDirectory(const RunSettings& settings) {
  for (const std::string* base : {&settings.home_directory, &settings.install_directory}) {
    const std::string directory =
        platform::JoinPath(platform::JoinPath(*base, "Modules"), settings.module_name);
    if (platform::IsDirectory(directory)) return directory;
  }
  return std::string();
}

}  // namespace

int RestoreBackup(const RunSettings& settings) {
  const std::string module = ModuleDirectory(settings);
  if (module.empty()) {
    WriteNotice("-restore: module '" + settings.module_name +
                "' is no directory under Modules of -home or -installdir.");
    return kExitFailure;
  }
  // From each area name (lower case), the backup to restore and its name.
  std::map<std::string, std::pair<unsigned, std::string>> chosen;
  std::string directory = settings.restore_path;
  std::string area;
  unsigned number = 0;
  if (!platform::IsDirectory(directory)) {
    // One numbered copy, named.
    const std::size_t slash = directory.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? directory : directory.substr(slash + 1);
    if (!platform::PathExists(directory) || !ParseBackupName(name, &area, &number)) {
      WriteNotice("-restore '" + DisplayPath(directory) +
                  "' is neither a backup directory nor an area file in one.");
      return kExitFailure;
    }
    directory = slash == std::string::npos ? "." : directory.substr(0, slash);
    chosen[AsciiLowerCase(area)] = {number, name};
  } else {
    std::vector<platform::DirectoryEntry> entries;
    platform::ListDirectory(directory + "/*", &entries);
    for (const platform::DirectoryEntry& entry : entries) {
      if (entry.is_directory || !ParseBackupName(entry.name, &area, &number)) continue;
      auto [at, added] = chosen.emplace(AsciiLowerCase(area), std::make_pair(number, entry.name));
      if (!added && number < at->second.first) at->second = {number, entry.name};
    }
  }
  try {
    ModuleLock lock(settings.module_name, settings.home_directory, settings.install_directory,
                    !settings.dry_run);
    std::vector<platform::DirectoryEntry> present;
    platform::ListDirectory(module + "/*", &present);
    bool all = true;
    for (const auto& [lower, backup] : chosen) {
      // The module's own file of that area, in whatever letter case it has.
      std::string target_name;
      for (const platform::DirectoryEntry& entry : present) {
        if (AsciiEqualsIgnoreCase(entry.name, lower + ".git")) target_name = entry.name;
      }
      unsigned ignored = 0;
      if (target_name.empty()) {
        ParseBackupName(backup.second, &area, &ignored);
        target_name = area + backup.second.substr(backup.second.size() - 4);
      }
      const std::string source = directory + "/" + backup.second;
      const std::string target = module + "/" + target_name;
      if (settings.dry_run) {
        WriteNotice("would restore " + DisplayPath(target) + " from " + DisplayPath(source));
        continue;
      }
      std::string error;
      if (PutBack(source, target, &error)) {
        WriteNotice("restored " + DisplayPath(target) + " from " + DisplayPath(source));
      } else {
        WriteNotice("could not restore " + DisplayPath(target) + " (" + error + ")");
        all = false;
      }
    }
    if (chosen.empty()) WriteNotice("-restore: no area file in '" + DisplayPath(directory) + "'.");
    return all && !chosen.empty() ? kExitSuccess : kExitFailure;
  } catch (const std::exception& error) {
    WriteNotice(std::string("-restore: ") + error.what());
    return kExitFailure;
  }
}

}  // namespace kestrane
