#include "gff/gff_label.h"

#include <cstring>

std::size_t GffLabelLength(const char label[16]) {
  const void* zero = std::memchr(label, 0, 16);
  return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - label) : 16;
}

std::string GffLabelText(const char label[16]) { return std::string(label, GffLabelLength(label)); }

void GffLabelBytes(const char* text, std::size_t length, char label[16]) {
  const std::size_t kept = length < 16 ? length : 16;
  std::memmove(label, text, kept);
  std::memset(label + kept, 0, 16 - kept);
}
