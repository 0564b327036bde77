// Counts inside a GFF file are claims: a small file whose root claims the
// largest field count, or whose list claims the largest element count, is
// read, copied and written with memory proportional to its size.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gff/gff_reader.h"
#include "gff/gff_write_context.h"
#include "gff/gff_writer.h"
#include "support/common/memory_limit.h"
#include "support/common/temp_dir.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {

namespace {

// One byte per claimed entry would already take almost 4 GiB at 0xFFFFFFFF, far past this limit.
constexpr std::size_t kMegabytes = 16;

TEST(GffResourceBounds, LargestCountsCostMemoryOfTheFileSizeOnly) {
  TempDir dir;
  gfftest::Layout layout;
  const gfftest::Struct element{1, {gfftest::Byte("E", 1)}};
  const std::vector<std::uint8_t> file =
      gfftest::Encode(gfftest::Struct{0xFFFFFFFF,
                                      {gfftest::Byte("A", 1), gfftest::ExoString("Tag", "t"),
                                       gfftest::ListField("L", {element, element})}},
                      {}, &layout);
  const struct {
    const char* what;
    std::size_t at;
  } cases[] = {
      {"root field count", layout.struct_entries[0] + 8},
      {"list element count", layout.list_runs[0]},
      {"element field count", layout.struct_entries[1] + 8},
      {"string length", gfftest::ReadHeader(file)[8]},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = file;
    gfftest::PutWord(&bytes, c.at, 0xFFFFFFFF);
    const std::string path = dir.Join("claims.gff");
    gfftest::WriteFile(path, bytes);
    EXPECT_TRUE(testmem::RunsWithin(kMegabytes, [&] {
      GffReader reader(path, nullptr);
      GffReaderStruct element;
      for (std::uint32_t n = 0; n < 4; ++n) reader.GetRootStruct().GetListElement("L", n, &element);
      std::string text;
      reader.GetRootStruct().GetCExoString("Tag", &text);
      GffWriter writer;
      writer.InitializeFromReader(reader);
      std::vector<std::uint8_t> written;
      GffWriteContext context(&written);
      writer.Write(context, 0, kWriteFlagSequentialize);
    }));
  }
}

}  // namespace

}  // namespace kestrane
