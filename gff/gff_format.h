// GFF V3.2 on-disk records (all integers little-endian).
#ifndef KESTRANE_GFF_GFF_FORMAT_H_
#define KESTRANE_GFF_GFF_FORMAT_H_

#include <cstdint>

namespace kestrane {

struct GffHeader {
  std::uint32_t file_type;
  std::uint32_t file_version;
  std::uint32_t struct_offset;
  std::uint32_t struct_count;
  std::uint32_t field_offset;
  std::uint32_t field_count;
  std::uint32_t label_offset;
  std::uint32_t label_count;
  std::uint32_t field_data_offset;
  std::uint32_t field_data_count;
  std::uint32_t field_indices_offset;
  std::uint32_t field_indices_count;
  std::uint32_t list_indices_offset;
  std::uint32_t list_indices_count;
};
static_assert(sizeof(GffHeader) == 56);

struct GffStructEntry {
  std::uint32_t type;
  std::uint32_t data_or_data_offset;
  std::uint32_t field_count;
};
static_assert(sizeof(GffStructEntry) == 12);

struct GffFieldEntry {
  std::uint32_t type;
  std::uint32_t label_index;
  std::uint32_t data_or_data_offset;
};
static_assert(sizeof(GffFieldEntry) == 12);

struct GffLabelEntry {
  char label[16];
};
static_assert(sizeof(GffLabelEntry) == 16);

using GffFieldIndex = std::uint32_t;

// Four characters as a little-endian word, e.g. GffFourCC("GIT ").
constexpr std::uint32_t GffFourCC(const char (&text)[5]) {
  // Each char goes through unsigned char first, since a negative one would sign-extend over the
  // higher bytes; "GIT " gives 0x20544947.
  return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

inline constexpr std::uint32_t kGffRootStructType = 0xFFFFFFFF;

enum GffFieldType : std::uint32_t {
  kGffByte = 0,
  kGffChar = 1,
  kGffWord = 2,
  kGffShort = 3,
  kGffDword = 4,
  kGffInt = 5,
  kGffDword64 = 6,
  kGffInt64 = 7,
  kGffFloat = 8,
  kGffDouble = 9,
  kGffCExoString = 10,
  kGffCResRef = 11,
  kGffCExoLocString = 12,
  kGffVoid = 13,
  kGffStruct = 14,
  kGffList = 15,
  kGffReserved16 = 16,
  kGffType17 = 17,
};

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_FORMAT_H_
