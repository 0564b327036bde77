// The least work a full refresh of a module can do, as a yardstick for the
// tool: read every file the refresh reads and write, flush and rename every
// area file it rewrites, with no parsing at all. It takes a list of lines
// "R <path>" (read) and "W <path>" (read, then rewrite in place the way the
// tool does: a new file beside it, flushed, renamed over it). With
// "-threads <n>" the lines are shared out to n threads, each taking the next
// line not yet taken: the least a refresh with n workers can do.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"

using namespace kestrane;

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

bool DoLine(const std::string& line, std::vector<unsigned char>* bytes) {
  if (line.size() < 3) return true;
  const std::string path = line.substr(2);
  if (ReadWhole(path, bytes) && (line[0] != 'W' || Rewrite(path, *bytes))) return true;
  std::fprintf(stderr, "refresh_floor: failed on %s\n", path.c_str());
  return false;
}

bool DoLines(const std::vector<std::string>& lines, int threads) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> ok{true};
  auto work = [&] {
    std::vector<unsigned char> bytes;
    for (std::size_t i = next++; i < lines.size(); i = next++) {
      if (!DoLine(lines[i], &bytes)) ok = false;
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 1;
  if (argc == 4 && std::string(argv[1]) == "-threads") {
    threads = std::atoi(argv[2]);
    argv += 2;
    argc -= 2;
  }
  if (argc != 2 || threads < 1) {
    std::fputs("usage: refresh_floor [-threads <n>] <list of R/W lines>\n", stderr);
    return 2;
  }
  std::ifstream list(argv[1]);
  std::vector<std::string> lines;
  for (std::string line; std::getline(list, line);) lines.push_back(line);
  return DoLines(lines, threads) ? 0 : 1;
}
