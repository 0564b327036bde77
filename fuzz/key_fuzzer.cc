// KEY index with BIF files: the input is a 4-byte little-endian KEY size,
// the KEY, then the bytes of the BIF that every name in it may lead to
// ("data\x.bif" under the installation directory).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "containers/key_container.h"
#include "fuzz/container_walk.h"
#include "fuzz/fuzz_file.h"

using namespace kestrane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::size_t key_size = data[0] | data[1] << 8 | data[2] << 16 | std::size_t{data[3]} << 24;
  if (key_size > size - 4) key_size = size - 4;
  const std::string key = fuzz::WriteInput("install/chitin.key", data + 4, key_size);
  fuzz::WriteInput("install/data/x.bif", data + 4 + key_size, size - 4 - key_size);
  try {
    KeyContainer container(key, fuzz::WorkDirectory() + "/install");
    fuzz::WalkContainer(container, 1 << 20);
  } catch (const std::exception&) {
  }
  return 0;
}
