#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/windows-win32.h"
#include "support/common/temp_dir.h"
#include "support/resman/loaded_library.h"

namespace kestrane {

namespace restest {

// A PE export table holds its names as plain strings; a name of the same
// length takes the old one's place, and with one export the table stays
// sorted.
void CopyLibraryWithRenamedExport(const std::string& source, const std::string& target,
                                  const std::string& old_name, const std::string& new_name) {
  if (old_name.size() != new_name.size()) throw std::invalid_argument("names differ in length");
  std::vector<std::uint8_t> bytes = testfs::ReadFile(source);
  const std::string needle = old_name + '\0';
  bool renamed = false;
  for (auto at = bytes.begin();
       (at = std::search(at, bytes.end(), needle.begin(), needle.end())) != bytes.end();) {
    std::copy(new_name.begin(), new_name.end(), at);
    at += static_cast<std::ptrdiff_t>(needle.size());
    renamed = true;
  }
  if (!renamed) throw std::runtime_error("no export " + old_name + " in " + source);
  testfs::WriteFile(target, bytes);
}

std::optional<bool> IsLibraryLoaded(const std::string& path) {
  return ::GetModuleHandleW(platform::win32::Widen(path).c_str()) != nullptr;
}

}  // namespace restest

}  // namespace kestrane
