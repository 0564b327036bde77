// The parts of ReplacementFile and ReplacedFile that are the same on every
// system: the temporary names, the removal of leftovers, moving a hold.
#include "platform/replacement_file.h"

#include <cstdio>

#include "platform/directory.h"

namespace kestrane {

namespace platform {

namespace {

constexpr char kMarker[] = ".kestrane-";
constexpr char kSuffix[] = ".tmp";

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Skips one or more lower-case hex digits; npos when there are none.
std::size_t SkipHex(const std::string& text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && IsLowerHex(text[end])) ++end;
  return end == at ? std::string::npos : end;
}

}  // namespace

// Target "a.txt" with process 255 and counter 10 gives "a.txt.kestrane-ff-a.tmp". IsTemporaryName
// parses this format, lower-case digits included, so the two must change together.
std::string TemporaryNameBeside(const std::string& target, unsigned long process_id,
                                unsigned counter) {
  char suffix[64];
  std::snprintf(suffix, sizeof(suffix), "%s%lx-%x%s", kMarker, process_id, counter, kSuffix);
  return target + suffix;
}

bool ReplacementFile::IsTemporaryName(const std::string& name) {
  // The last marker counts, as the target's own name may contain one; a marker at position 0 has
  // no target before it.
  const std::size_t marker = name.rfind(kMarker);
  if (marker == std::string::npos || marker == 0) return false;
  std::size_t at = SkipHex(name, marker + sizeof(kMarker) - 1);
  if (at == std::string::npos || at >= name.size() || name[at] != '-') return false;
  at = SkipHex(name, at + 1);
  // Compares through to the end of the name, so "a.kestrane-1-2.tmp.bak" does not match.
  return at != std::string::npos && name.compare(at, std::string::npos, kSuffix) == 0;
}

std::vector<std::string> RemoveLeftoverReplacements(const std::string& directory) {
  std::vector<DirectoryEntry> entries;
  const std::string prefix =
      !directory.empty() && directory.back() == '/' ? directory : directory + "/";
  if (!ListDirectory(prefix + "*" + kSuffix, &entries)) return {};
  return RemoveLeftoverReplacements(directory, &entries);
}

std::vector<std::string> RemoveLeftoverReplacements(const std::string& directory,
                                                    std::vector<DirectoryEntry>* entries) {
  std::vector<std::string> removed;
  const std::string prefix =
      !directory.empty() && directory.back() == '/' ? directory : directory + "/";
  std::size_t kept = 0;
  for (DirectoryEntry& entry : *entries) {
    // Deletion comes last in the condition, so it is tried only on regular files with a temporary
    // name; an entry whose deletion fails stays in the listing.
    if (!entry.is_directory && !entry.is_symlink && ReplacementFile::IsTemporaryName(entry.name) &&
        DeleteFile(prefix + entry.name)) {
      removed.push_back(prefix + entry.name);
      continue;
    }
    // Closes the gaps in place and in order: with the second of three entries deleted, the third
    // moves to slot 1 and the resize leaves two. An entry already in its slot is not moved onto
    // itself.
    if (&(*entries)[kept] != &entry) (*entries)[kept] = std::move(entry);
    ++kept;
  }
  entries->resize(kept);
  return removed;
}

}  // namespace platform

}  // namespace kestrane
