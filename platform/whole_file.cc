#include "platform/whole_file.h"

#include <cstdint>
#include <vector>

#include "platform/file.h"
#include "platform/system_error.h"

namespace kestrane {

namespace platform {

template <class Bytes>
WholeFileRead ReadWholeFile(const std::string& path, Bytes* bytes, std::string* reason) {
  std::uint64_t size = 0;
  const OsFile file = OpenForRead(path, &size);
  if (file == kInvalidFile) {
    *reason = LastErrorText();
    return WholeFileRead::kNotOpened;
  }
  bytes->resize(static_cast<std::size_t>(size));
  std::size_t total = 0;
  bool ok = true;
  while (ok && total < bytes->size()) {
    std::size_t done = 0;
    ok = ReadFile(file, bytes->data() + total, bytes->size() - total, &done) && done != 0;
    total += done;
  }
  // Taken before the close, which could change it.
  if (!ok) *reason = LastErrorText();
  CloseFile(file);
  return ok ? WholeFileRead::kRead : WholeFileRead::kNotRead;
}

template WholeFileRead ReadWholeFile(const std::string& path, std::string* bytes,
                                     std::string* reason);
template WholeFileRead ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes,
                                     std::string* reason);

}  // namespace platform

}  // namespace kestrane
