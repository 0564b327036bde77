// Paths that are not regular files, for tests that readers refuse them
// without waiting on them.
#ifndef KESTRANE_TESTS_SUPPORT_COMMON_SPECIAL_FILES_H_
#define KESTRANE_TESTS_SUPPORT_COMMON_SPECIAL_FILES_H_

#include <string>
#include <vector>

#include "support/common/temp_dir.h"

namespace kestrane {

namespace testfs {

struct SpecialFile {
  std::string kind;
  std::string path;
};

// Creates, under |dir|, a FIFO no one writes to, a UNIX socket nothing
// listens on, a directory and a link to the FIFO, each named |name| with
// "-<kind>" before its extension ("x.utc" gives "x-fifo.utc"); adds the
// character devices every system has and standard input when it is not a
// regular file.
std::vector<SpecialFile> MakeSpecialFiles(const TempDir& dir, const std::string& name);

}  // namespace testfs

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_COMMON_SPECIAL_FILES_H_
