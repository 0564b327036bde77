#include "fuzz/fuzz_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kestrane {

namespace fuzz {
namespace {

// Removed with the harness's static objects at exit.
class WorkDirectoryHolder {
 public:
  WorkDirectoryHolder()
      : path_((std::filesystem::temp_directory_path() /
               ("kestrane-fuzz-" + std::to_string(::getpid())))
                  .string()) {
    std::filesystem::create_directories(path_);
  }
  ~WorkDirectoryHolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

const std::string& WorkDirectory() {
  static const WorkDirectoryHolder holder;
  return holder.path();
}

std::string WriteInput(const std::string& relative, const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path path = std::filesystem::path(WorkDirectory()) / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  // Tested after close, so that a failed final flush is noticed too.
  if (!out) Fail("cannot write the input file");
  return path.string();
}

// A file that cannot be opened yields an empty vector, just as an empty file does.
std::vector<std::uint8_t> ReadBack(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Fail(const char* what) {
  std::fprintf(stderr, "kestrane fuzz finding: %s\n", what);
  std::abort();
}

}  // namespace fuzz

}  // namespace kestrane
