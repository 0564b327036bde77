#include "app/area_backup.h"

#include <stdexcept>
#include <vector>

#include "platform/directory.h"
#include "platform/file.h"
#include "platform/system_error.h"

namespace kestrane {

namespace {

// More backups of one file than anyone keeps; past it the directory is
// taken to be unusable.
constexpr unsigned kMaxNumber = 100000;

enum class CopyResult { kCopied, kExists, kFailed };

// Copies |path| into the new file |target|, which must not exist yet.
CopyResult CopyToNewFile(const std::string& path, const std::string& target, std::string* error) {
  const platform::OsFile source = platform::OpenForRead(path);
  if (source == platform::kInvalidFile) {
    *error = platform::LastErrorText();
    return CopyResult::kFailed;
  }
  // Opened after the source, so that an unreadable source leaves no empty target behind.
  const platform::OsFile copy = platform::CreateNewFile(target);
  if (copy == platform::kInvalidFile) {
    *error = platform::LastErrorText();
    platform::CloseFile(source);
    // A target that exists now sends the caller to the next number; kFailed makes it throw.
    return platform::PathExists(target) ? CopyResult::kExists : CopyResult::kFailed;
  }
  std::vector<char> buffer(64 * 1024);
  bool ok = true;
  for (;;) {
    std::size_t got = 0;
    if (!platform::ReadFile(source, buffer.data(), buffer.size(), &got)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    // A write may take less than asked: with 65536 bytes got and 40000 done, the next round writes
    // the remaining 25536. Zero bytes done counts as failure, or the loop would not end.
    for (std::size_t put = 0; put < got;) {
      std::size_t done = 0;
      if (!platform::WriteFile(copy, buffer.data() + put, got - put, &done) || done == 0) {
        ok = false;
        break;
      }
      put += done;
    }
    if (!ok) break;
  }
  if (ok && !platform::FlushFile(copy)) ok = false;
  // Read before the files are closed, since a later system call may replace the last error.
  if (!ok) *error = platform::LastErrorText();
  platform::CloseFile(source);
  // A failed close fails the copy too, but does not overwrite the text of an earlier error.
  if (!platform::CloseFile(copy) && ok) {
    *error = platform::LastErrorText();
    ok = false;
  }
  if (!ok) {
    // A partial copy must not pass for a backup or use up its number.
    platform::DeleteFile(target);
    return CopyResult::kFailed;
  }
  platform::CopyPermissions(path, target);
  return CopyResult::kCopied;
}

// Creates |directory| and whatever of its parents is missing. On failure
// |error| holds the reason the creation failed, taken before any later call
// (the test for a directory made meanwhile) replaces it.
bool MakeDirectories(const std::string& directory, std::string* error) {
  if (platform::IsDirectory(directory)) return true;
  for (std::size_t at = directory.find_first_of("/\\", 1); at != std::string::npos;
       at = directory.find_first_of("/\\", at + 1)) {
    const std::string parent = directory.substr(0, at);
    if (!platform::IsDirectory(parent)) platform::CreateDirectory(parent);
  }
  if (platform::CreateDirectory(directory)) return true;
  *error = platform::LastErrorText();
  return platform::IsDirectory(directory);
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string NumberedBackupName(const std::string& name, unsigned number) {
  if (number == 0) return name;
  const std::size_t dot = name.rfind('.');
  // A leading dot starts no extension: ".git" becomes ".git.2", while "Town.git" becomes
  // "Town.2.git".
  if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(number);
  return name.substr(0, dot) + "." + std::to_string(number) + name.substr(dot);
}

std::string BackUpAreaFile(const std::string& path, const std::string& directory) {
  std::string error;
  if (!MakeDirectories(directory, &error)) {
    throw std::runtime_error("cannot create backup directory '" + directory + "' (" + error + ")");
  }
  const std::string name = FileName(path);
  for (unsigned number = 0; number < kMaxNumber; ++number) {
    const std::string target = platform::JoinPath(directory, NumberedBackupName(name, number));
    if (platform::PathExists(target)) continue;
    if (platform::CreateHardLink(path, target)) return target;
    // Taken since the test, by another run into the same directory.
    if (platform::PathExists(target)) continue;
    std::string error;
    switch (CopyToNewFile(path, target, &error)) {
      case CopyResult::kCopied:
        return target;
      case CopyResult::kExists:
        continue;
      case CopyResult::kFailed:
        throw std::runtime_error("cannot back up '" + path + "' to '" + target + "' (" + error +
                                 ")");
    }
  }
  throw std::runtime_error("no free backup name for '" + path + "' in '" + directory + "'");
}

}  // namespace kestrane
