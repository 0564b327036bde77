// ERF archive in both name widths: the first byte chooses the width.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "containers/erf_container.h"
#include "fuzz/container_walk.h"
#include "fuzz/fuzz_file.h"

using namespace kestrane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const ErfNameWidth width = (data[0] & 1) ? ErfNameWidth::kShort16 : ErfNameWidth::kLong32;
  const std::string path = fuzz::WriteInput("input.hak", data + 1, size - 1);
  try {
    ErfContainer container(path, width);
    fuzz::WalkContainer(container, 1 << 20);
  } catch (const std::exception&) {
  }
  return 0;
}
