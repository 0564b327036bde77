#include "app/run_checks.h"

#include <string_view>

#include "app/display_path.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/system_error.h"

namespace kestrane {

namespace {

// The directory part of |path| ("." for a bare name).
std::string ParentOf(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
  const std::size_t slash = path.find_last_of("/\\", end - 1);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

// Empty when a new file can be made in |directory|; else the reason.
std::string WriteProblem(const std::string& directory) {
  const std::string probe =
      directory + "/.kestrane-check-" + std::to_string(platform::ProcessId()) + ".tmp";
  const platform::OsFile file = platform::CreateNewFile(probe);
  if (file == platform::kInvalidFile) return platform::LastErrorText();
  platform::CloseFile(file);
  platform::DeleteFile(probe);
  return std::string();
}

std::string Quoted(const std::string& path) {
  // Appended, not concatenated: GCC 12 at -O3 misreads "'" + text (-Wrestrict).
  std::string quoted(1, '\'');
  quoted += DisplayPath(path);
  quoted += '\'';
  return quoted;
}

std::string DirectoryProblem(const char* option, const std::string& path) {
  if (platform::IsDirectory(path)) return std::string();
  if (platform::PathExists(path))
    return std::string(option) + " " + Quoted(path) + " is not a directory.";
  return std::string(option) + " " + Quoted(path) + " does not exist.";
}

std::string ReportProblem(const std::string& path) {
  if (platform::IsDirectory(path))
    return "-report " + Quoted(path) + " is a directory; it names the report's file.";
  // A file, device or pipe that is there already is written at the end:
  // nothing is made beside it to find out more.
  if (platform::PathExists(path)) return std::string();
  const std::string parent = ParentOf(path);
  if (!platform::IsDirectory(parent)) {
    return "-report " + Quoted(path) + " cannot be written: its directory " + Quoted(parent) +
           " does not exist.";
  }
  const std::string problem = WriteProblem(parent);
  if (problem.empty()) return problem;
  return "-report " + Quoted(path) + " cannot be written in " + Quoted(parent) + " (" + problem +
         ").";
}

std::string BackupProblem(const std::string& path) {
  // The nearest directory that exists: the rest is created by the run.
  std::string existing = path;
  while (!platform::PathExists(existing)) {
    const std::string parent = ParentOf(existing);
    if (parent == existing) break;
    existing = parent;
  }
  if (!platform::IsDirectory(existing)) {
    return "-backup " + Quoted(path) + " cannot be made: " + Quoted(existing) +
           " is not a directory.";
  }
  const std::string problem = WriteProblem(existing);
  if (problem.empty()) return problem;
  return "-backup " + Quoted(path) + " cannot be written: " + Quoted(existing) + " (" + problem +
         ").";
}

}  // namespace

std::string GameLayoutHint(const RunSettings& settings) {
  const std::string& install = settings.install_directory;
  std::string key;
  for (const char* name : {"chitin.key", "data/nwn_base.key"}) {
    const std::string path = platform::JoinPath(install, name);
    if (key.empty() && platform::PathExists(path)) key = path;
  }
  if (!settings.nwn1 && !key.empty()) {
    return "  the installation holds " + DisplayPath(key) +
           ", the first game's: without -nwn1 its templates are not found\n";
  }
  if (settings.nwn1 && key.empty()) {
    return "  -nwn1 was given, but " + Quoted(install) +
           " holds neither chitin.key nor data/nwn_base.key\n";
  }
  return std::string();
}

std::string FirstPlaceProblem(const RunSettings& settings) {
  std::string problem = DirectoryProblem("-home", settings.home_directory);
  if (problem.empty()) problem = DirectoryProblem("-installdir", settings.install_directory);
  // A dry run writes its report but no backup.
  if (problem.empty() && !settings.report_path.empty())
    problem = ReportProblem(settings.report_path);
  if (problem.empty() && !settings.review_page_path.empty())
    problem = ReportProblem(settings.review_page_path);
  if (problem.empty() && !settings.review_page_path.empty())
    problem = ReportProblem(settings.review_page_path);
  if (problem.empty() && !settings.backup_directory.empty() && !settings.dry_run)
    problem = BackupProblem(settings.backup_directory);
  return problem;
}

}  // namespace kestrane
