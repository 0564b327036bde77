#include <string>

#include "platform/windows-win32.h"
#include "support/common/special_files.h"

namespace kestrane {

namespace testfs {

// Windows has no FIFOs or sockets in the file system; its kinds of
// non-regular files are directories, devices and named pipes.
std::vector<SpecialFile> MakeSpecialFiles(const TempDir& dir, const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = has_extension ? name.substr(0, dot) : name;
  const std::string extension = has_extension ? name.substr(dot) : "";
  std::vector<SpecialFile> files;
  const std::string directory = dir.Join(stem + "-directory" + extension);
  MakeDirectories(directory);
  files.push_back({"directory", directory});
  // By its device path: a bare "NUL" is the device in every directory.
  files.push_back({"character device", "//./NUL"});
  // A pipe that waits for a client which never writes; it lives as long as
  // the test process.
  static unsigned counter = 0;
  const std::string pipe = "//./pipe/kestrane-test-" + std::to_string(::GetCurrentProcessId()) +
                           "-" + std::to_string(++counter);
  HANDLE server = ::CreateNamedPipeW(platform::win32::Widen(pipe).c_str(), PIPE_ACCESS_DUPLEX,
                                     PIPE_TYPE_BYTE | PIPE_NOWAIT, PIPE_UNLIMITED_INSTANCES, 512,
                                     512, 0, nullptr);
  if (server != INVALID_HANDLE_VALUE) files.push_back({"named pipe", pipe});
  return files;
}

}  // namespace testfs

}  // namespace kestrane
