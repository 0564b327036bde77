#include "app/standard_error.h"

#include "platform/console.h"

void WriteNotice(const std::string& text) {
  const std::string line = "kestrane: " + text + "\n";
  platform::WriteStandardError(line.data(), line.size());
}
