#include "app/standard_error.h"

#include <cstring>

#include "platform/console.h"

namespace kestrane {

void WriteNotice(const std::string& text) {
  // Laid out by hand: GCC 12 at -O3 misreads string concatenation here (-Wrestrict).
  static constexpr char kPrefix[] = "kestrane: ";
  constexpr std::size_t kPrefixSize = sizeof(kPrefix) - 1;
  std::string line(kPrefixSize + text.size() + 1, '\n');
  std::memcpy(line.data(), kPrefix, kPrefixSize);
  std::memcpy(line.data() + kPrefixSize, text.data(), text.size());
  platform::WriteStandardError(line.data(), line.size());
}

}  // namespace kestrane
