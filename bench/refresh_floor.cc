// The least work a full refresh of a module can do, as a yardstick for the
// tool: read every file the refresh reads and write, flush and rename every
// area file it rewrites, with no parsing at all. It takes a list of lines
// "R <path>" (read) and "W <path>" (read, then rewrite in place the way the
// tool does: a new file beside it, flushed, renamed over it).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file.h"

namespace {

bool ReadWhole(const std::string& path, std::vector<unsigned char>* bytes) {
  platform::OsFile file = platform::OpenForRead(path);
  if (file == platform::kInvalidFile) return false;
  std::uint64_t size = 0;
  bool ok = platform::GetFileSize(file, &size);
  bytes->resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  ok = ok && platform::ReadFile(file, bytes->data(), bytes->size(), &done) && done == size;
  platform::CloseFile(file);
  return ok;
}

bool Rewrite(const std::string& path, const std::vector<unsigned char>& bytes) {
  const std::string temp = path + ".floor.tmp";
  platform::OsFile file = platform::CreateNewFile(temp);
  if (file == platform::kInvalidFile) return false;
  std::size_t done = 0;
  bool ok = platform::WriteFile(file, bytes.data(), bytes.size(), &done) && done == bytes.size();
  ok = platform::FlushFile(file) && ok;
  ok = platform::CloseFile(file) && ok;
  return ok && platform::ReplaceFile(temp, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: refresh_floor <list of R/W lines>\n", stderr);
    return 2;
  }
  std::ifstream list(argv[1]);
  std::string line;
  std::vector<unsigned char> bytes;
  while (std::getline(list, line)) {
    if (line.size() < 3) continue;
    const std::string path = line.substr(2);
    if (!ReadWhole(path, &bytes) || (line[0] == 'W' && !Rewrite(path, bytes))) {
      std::fprintf(stderr, "refresh_floor: failed on %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
