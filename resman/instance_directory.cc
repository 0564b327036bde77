// The instance directory's life: the choice of its name, the liveness token
// that marks it as in use, the removal of directories that dead instances
// left behind, and its removal at the end.
#include "resman/instance_directory.h"

#include <string>
#include <vector>

#include "common/format_bounded.h"
#include "common/text_output.h"
#include "platform/directory.h"
#include "platform/file.h"

namespace kestrane {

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

// Deletes the files of a directory and removes its empty subdirectories,
// without descending. Links are removed themselves, never followed, and only
// this user's own directories are touched.
void ShallowClearDirectory(const std::string& directory) {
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

}  // namespace

InstanceDirectory::InstanceDirectory(TextOutput* log) : log_(log) {
  const std::string temporary_path = platform::TemporaryDirectory();
  // The token is a file in the temporary directory, so that directory has to
  // exist before the token is taken (it normally does).
  if (!temporary_path.empty()) platform::CreateDirectory(WithoutTrailingSeparator(temporary_path));
  ChooseName(temporary_path);
  Prepare(temporary_path);
}

InstanceDirectory::~InstanceDirectory() {
  const std::string directory = WithoutTrailingSeparator(path_);
  if (platform::IsOwnDirectory(directory)) platform::RemoveDirectory(directory);
  token_.Release();
}

// The instance name is "Morvath_" and the process id. Its token is taken
// before any directory work, so this instance's own directory is seen as in
// use by the defunct scan. A name whose token or directory exists and is not
// this user's own (planted in a shared temporary directory) is passed over
// for another of the same form.
void InstanceDirectory::ChooseName(const std::string& temporary_path) {
  const unsigned long long pid = platform::ProcessId();
  const std::string first_path = temporary_path + InstanceName(pid) + "/";
  for (unsigned attempt = 0; attempt < kInstanceNameAttempts; ++attempt) {
    const std::string name = InstanceName(pid + attempt * 4294967296ULL);
    const std::string token = TokenName(temporary_path, name);
    path_ = temporary_path + name + "/";
    if (!token_.Acquire(token)) {
      // Nothing there at all: the temporary directory itself is unusable and
      // no other name would fare better.
      if (!platform::PathExists(token)) break;
      continue;
    }
    const std::string directory = WithoutTrailingSeparator(path_);
    if (platform::PathExists(directory) && !platform::IsOwnDirectory(directory)) {
      token_.Release();
      continue;
    }
    break;
  }
  if (path_ != first_path && log_ != nullptr) {
    log_->WriteText(
        "WARNING: Resource manager instance directory '%s' is not owned by this user; using "
        "'%s' instead.\n",
        first_path.c_str(), path_.c_str());
  }
}

void InstanceDirectory::Prepare(const std::string& temporary_path) {
  // Whatever an earlier process with the same id left behind goes first.
  ShallowClearDirectory(path_);
  RemoveDefunctDirectories(temporary_path);
  const std::string directory = WithoutTrailingSeparator(path_);
  platform::CreateDirectory(directory, /*private_to_user=*/true);
  owned_ = platform::IsOwnDirectory(directory);
}

void InstanceDirectory::RemoveDefunctDirectories(const std::string& temporary_path) {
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
    if (log_ != nullptr)
      log_->WriteText("Cleaning up defunct resource manager instance '%s'...\n",
                      entry.name.c_str());
    ShallowClearDirectory(path);
    if (platform::RemoveDirectory(path)) platform::LivenessToken::RemoveStale(token);
  }
  RemoveOrphanTokens(scan_root);
}

// A process killed just before it took its directory, or just after it
// removed it, leaves its token alone; with no directory to clean up there
// is nothing to report.
void InstanceDirectory::RemoveOrphanTokens(const std::string& scan_root) {
  std::vector<platform::DirectoryEntry> entries;
  if (!platform::ListDirectory(scan_root + "Morvath_*.lock", &entries)) return;
  for (const platform::DirectoryEntry& entry : entries) {
    if (entry.is_directory || entry.is_symlink) continue;
    if (entry.name.compare(0, kInstancePrefixLength, kInstancePrefix) != 0) continue;
    const std::string directory = scan_root + entry.name.substr(0, entry.name.size() - 5);
    if (platform::PathExists(directory)) continue;
    platform::LivenessToken::RemoveStale(scan_root + entry.name);
  }
}

}  // namespace kestrane
