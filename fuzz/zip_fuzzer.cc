// Zip archive through minizip: open, list, extract every member.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "containers/zip_container.h"
#include "fuzz/container_walk.h"
#include "fuzz/fuzz_file.h"

using namespace kestrane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // ZipContainer is opened by path, so the input bytes go through WriteInput first.
  const std::string path = fuzz::WriteInput("data.zip", data, size);
  // A std::exception from opening or walking just ends this input; a throw of any other type
  // escapes to the fuzzer.
  try {
    ZipContainer container(path);
    fuzz::WalkContainer(container, 1 << 20);
  } catch (const std::exception&) {
  }
  return 0;
}
