// A writer tree's file bytes, serialized to memory as Write does for a file.
#ifndef KESTRANE_FUZZ_GFF_BYTES_H_
#define KESTRANE_FUZZ_GFF_BYTES_H_

#include <cstdint>
#include <vector>

#include "gff/gff_write_context.h"
#include "gff/gff_writer.h"

namespace kestrane {

namespace fuzz {

inline std::vector<std::uint8_t> WriteToMemory(GffWriter& writer) {
  std::vector<std::uint8_t> bytes;
  GffWriteContext context(&bytes);
  writer.Write(context, 0, kWriteFlagSequentialize);
  return bytes;
}

}  // namespace fuzz

}  // namespace kestrane

#endif  // KESTRANE_FUZZ_GFF_BYTES_H_
