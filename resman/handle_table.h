// The handles the manager issues for its own open operations, each standing
// for a handle of the container that really holds the file.
#ifndef KESTRANE_RESMAN_HANDLE_TABLE_H_
#define KESTRANE_RESMAN_HANDLE_TABLE_H_

#include <cstdint>
#include <map>

#include "common/res_ref.h"
#include "containers/resource_container.h"

namespace kestrane {

class TextOutput;

struct OpenHandleEntry {
  ResourceContainer* container = nullptr;
  FileHandle container_handle = 0;
  ResType type = kInvalidResType;  // as opened
};

class HandleTable {
 public:
  // The next number not in use (1, 2, 3, ... from a fresh table; 0 is never
  // issued), or 0 when every number is in use. Nothing is recorded yet.
  FileHandle Issue();
  void Record(FileHandle handle, const OpenHandleEntry& entry);
  // Null for a handle not recorded.
  const OpenHandleEntry* Find(FileHandle handle) const;
  void Erase(FileHandle handle);
  // Closes every recorded handle on its container, in handle order, with a
  // warning for each, and forgets them all.
  void CloseLeaked(TextOutput* log);

 private:
  std::uint64_t next_handle_ = 0;
  std::map<FileHandle, OpenHandleEntry> entries_;
};

}  // namespace kestrane

#endif  // KESTRANE_RESMAN_HANDLE_TABLE_H_
