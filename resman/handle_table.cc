#include "resman/handle_table.h"

#include "common/text_output.h"

namespace kestrane {

FileHandle HandleTable::Issue() {
  auto next_candidate = [this] {
    FileHandle candidate = next_handle_++;
    // The counter starts at 0, so a fresh table skips it here and issues 1.
    if (candidate == 0) candidate = next_handle_++;
    return candidate;
  };
  FileHandle candidate = next_candidate();
  const FileHandle first = candidate;
  while (entries_.count(candidate) != 0) {
    candidate = next_candidate();
    // Back at the first candidate, so the whole range has been tried.
    if (candidate == first) return 0;
  }
  return candidate;
}

void HandleTable::Record(FileHandle handle, const OpenHandleEntry& entry) {
  entries_.emplace(handle, entry);
}

const OpenHandleEntry* HandleTable::Find(FileHandle handle) const {
  auto found = entries_.find(handle);
  return found == entries_.end() ? nullptr : &found->second;
}

void HandleTable::Erase(FileHandle handle) { entries_.erase(handle); }

void HandleTable::CloseLeaked(TextOutput* log) {
  for (const auto& [handle, entry] : entries_) {
    if (log != nullptr)
      log->WriteText("WARNING: Closing leaked ResourceManager handle %08X\n",
                     static_cast<unsigned>(handle & 0xFFFFFFFFu));
    entry.container->CloseEncapsulatedFile(entry.container_handle);
  }
  entries_.clear();
}

}  // namespace kestrane
