// GFF V3.2 on-disk records (all integers little-endian).
#ifndef KESTRANE_GFF_GFF_FORMAT_H_
#define KESTRANE_GFF_GFF_FORMAT_H_

#include <cstdint>

namespace kestrane {

struct GFF_HEADER {
  std::uint32_t FileType;
  std::uint32_t FileVersion;
  std::uint32_t StructOffset;
  std::uint32_t StructCount;
  std::uint32_t FieldOffset;
  std::uint32_t FieldCount;
  std::uint32_t LabelOffset;
  std::uint32_t LabelCount;
  std::uint32_t FieldDataOffset;
  std::uint32_t FieldDataCount;
  std::uint32_t FieldIndiciesOffset;
  std::uint32_t FieldIndiciesCount;
  std::uint32_t ListIndiciesOffset;
  std::uint32_t ListIndiciesCount;
};
static_assert(sizeof(GFF_HEADER) == 56);

struct GFF_STRUCT_ENTRY {
  std::uint32_t Type;
  std::uint32_t DataOrDataOffset;
  std::uint32_t FieldCount;
};
static_assert(sizeof(GFF_STRUCT_ENTRY) == 12);

struct GFF_FIELD_ENTRY {
  std::uint32_t Type;
  std::uint32_t LabelIndex;
  std::uint32_t DataOrDataOffset;
};
static_assert(sizeof(GFF_FIELD_ENTRY) == 12);

struct GFF_LABEL_ENTRY {
  char Label[16];
};
static_assert(sizeof(GFF_LABEL_ENTRY) == 16);

using FIELD_INDEX = std::uint32_t;

// Four characters as a little-endian word, e.g. GffFourCC("GIT ").
constexpr std::uint32_t GffFourCC(const char (&text)[5]) {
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
