#include "app/standard_error.h"

#include "platform/console.h"

void WriteNotice(const std::string& text) {
  // Built by appending: GCC 12 at -O3 warns (-Wrestrict) on "a" + s + "b".
  std::string line;
  line.reserve(text.size() + 11);
  line.append("kestrane: ").append(text).append("\n");
  platform::WriteStandardError(line.data(), line.size());
}
