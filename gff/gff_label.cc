#include "gff/gff_label.h"

#include <cstring>

namespace kestrane {

std::string GffLabelText(const char label[16]) { return std::string(label, GffLabelLength(label)); }

void GffLabelBytes(const char* text, std::size_t length, char label[16]) {
  const std::size_t kept = length < 16 ? length : 16;
  // memmove allows |text| to lie inside |label|.
  std::memmove(label, text, kept);
  std::memset(label + kept, 0, 16 - kept);
}

}  // namespace kestrane
