// The path splitter with every buffer size from the input, and the check
// of relative paths named inside game files.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/contained_path.h"
#include "fuzz/fuzz_file.h"
#include "platform/path_split.h"

using namespace kestrane;

namespace {

bool HasParent(const std::string& relative) {
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    if (part.find_first_not_of(". ") == std::string::npos && part.find("..") != std::string::npos)
      return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // Four buffer sizes from 0 to 255, then the path (cut at its first zero).
  const std::size_t sizes[4] = {data[0], data[1], data[2], data[3]};
  const std::string path(reinterpret_cast<const char*>(data + 4), size - 4);
  std::vector<char> drive(sizes[0] + 1, '#'), directory(sizes[1] + 1, '#'), name(sizes[2] + 1, '#'),
      extension(sizes[3] + 1, '#');
  const bool split = platform::SplitPath(path.c_str(), sizes[0] ? drive.data() : nullptr, sizes[0],
                                         sizes[1] ? directory.data() : nullptr, sizes[1],
                                         sizes[2] ? name.data() : nullptr, sizes[2],
                                         sizes[3] ? extension.data() : nullptr, sizes[3]);
  // Whatever the outcome, no part runs past its buffer: the guard byte stays.
  for (const std::vector<char>* buffer : {&drive, &directory, &name, &extension}) {
    if (buffer->back() != '#') fuzz::Fail("a part was written past its buffer");
  }
  if (split) {
    const std::string parts = std::string(sizes[0] ? drive.data() : "") +
                              (sizes[1] ? directory.data() : "") + (sizes[2] ? name.data() : "") +
                              (sizes[3] ? extension.data() : "");
    if (sizes[0] && sizes[1] && sizes[2] && sizes[3] && parts != std::string(path.c_str()))
      fuzz::Fail("the parts do not make up the path");
  }

  std::string relative;
  if (ContainedRelativePath(path, &relative)) {
    if (relative.find(':') != std::string::npos || (!relative.empty() && relative[0] == '/') ||
        relative.find('\\') != std::string::npos || HasParent(relative))
      fuzz::Fail("a path that leaves its base passed the check");
  }
  return 0;
}
