// A field label as the format stores it: 16 bytes, the text followed by
// zero bytes; a 16-character label has no terminating zero.
#ifndef KESTRANE_GFF_GFF_LABEL_H_
#define KESTRANE_GFF_GFF_LABEL_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kestrane {

namespace gff_label_internal {

// A byte of |word| with its top bit set for each zero byte of the word; the
// lowest one is exact (bits above it may be set for other bytes too). The
// label is read as two little-endian words, so its first zero byte is the
// lowest set bit.
constexpr std::uint64_t ZeroBytes(std::uint64_t word) {
  return (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
}

}  // namespace gff_label_internal

// The length of the label's text: its bytes up to the first zero, at most
// 16; inline, as every field of a file has its label read.
inline std::size_t GffLabelLength(const char label[16]) {
  if constexpr (std::endian::native != std::endian::little) {
    const void* zero = std::memchr(label, 0, 16);
    return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - label) : 16;
  } else {
    std::uint64_t low, high;
    std::memcpy(&low, label, 8);
    std::memcpy(&high, label + 8, 8);
    if (const std::uint64_t zeros = gff_label_internal::ZeroBytes(low)) {
      return static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
    }
    if (const std::uint64_t zeros = gff_label_internal::ZeroBytes(high)) {
      return 8 + static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
    }
    return 16;
  }
}
std::string GffLabelText(const char label[16]);

// The 16 bytes of a label text: its first 16 characters, zero padded.
void GffLabelBytes(const char* text, std::size_t length, char label[16]);

// The same for the 16 bytes of a label record, in place: the bytes after its
// first zero become zero.
inline void GffTidyLabel(char label[16]) {
  if constexpr (std::endian::native != std::endian::little) {
    const std::size_t length = GffLabelLength(label);
    std::memset(label + length, 0, 16 - length);
  } else {
    std::uint64_t low, high;
    std::memcpy(&low, label, 8);
    std::memcpy(&high, label + 8, 8);
    // The bytes below the first zero, as a mask of whole bytes.
    auto below_first_zero = [](std::uint64_t zeros) { return ((zeros & -zeros) >> 7) - 1; };
    if (const std::uint64_t zeros = gff_label_internal::ZeroBytes(low)) {
      low &= below_first_zero(zeros);
      high = 0;
    } else if (const std::uint64_t zeros = gff_label_internal::ZeroBytes(high)) {
      high &= below_first_zero(zeros);
    }
    std::memcpy(label, &low, 8);
    std::memcpy(label + 8, &high, 8);
  }
}

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_LABEL_H_
