#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "support/common/special_files.h"

namespace kestrane {

namespace testfs {
namespace {

bool MakeSocket(const std::string& path) {
  sockaddr_un address{};
  // The path must fit with its terminating null; a longer one yields no socket, and the caller
  // then leaves that entry out.
  if (path.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);  // the socket file stays; nothing listens on it
  return bound;
}

}  // namespace

std::vector<SpecialFile> MakeSpecialFiles(const TempDir& dir, const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  // A dot counts only within the last path component: "a/b.utc" gives "a/b-fifo.utc", while
  // "a.d/b" has no extension and gives "a.d/b-fifo".
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = has_extension ? name.substr(0, dot) : name;
  const std::string extension = has_extension ? name.substr(dot) : "";
  const auto path = [&](const char* kind) { return dir.Join(stem + "-" + kind + extension); };
  std::vector<SpecialFile> files;
  const std::string fifo = path("fifo");
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
  files.push_back({"FIFO", fifo});
  const std::string link = path("link");
  EXPECT_EQ(::symlink(fifo.c_str(), link.c_str()), 0) << link;
  files.push_back({"link to a FIFO", link});
  const std::string socket = path("socket");
  if (MakeSocket(socket)) files.push_back({"socket", socket});
  const std::string directory = path("directory");
  MakeDirectories(directory);
  files.push_back({"directory", directory});
  files.push_back({"character device", "/dev/null"});
  files.push_back({"endless device", "/dev/zero"});
  // Standard input of the process when it is a terminal or a pipe.
  struct stat st;
  // stat follows the /proc link to what standard input really is, so input redirected from a
  // regular file is left out.
  if (::stat("/proc/self/fd/0", &st) == 0 && !S_ISREG(st.st_mode)) {
    files.push_back({"standard input", "/proc/self/fd/0"});
  }
  return files;
}

}  // namespace testfs

}  // namespace kestrane
