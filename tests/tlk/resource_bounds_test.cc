// The largest string count a talk table can state costs memory of the
// file's size only: the records that are not in the file are not loaded.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/common/memory_limit.h"
#include "support/common/temp_dir.h"
#include "support/tlk/tlk_encoder.h"
#include "tlk/talk_table.h"

namespace kestrane {

namespace {

TEST(TalkTableResourceBounds, LargestAddressableCountLoadsTheRecordsInTheFile) {
  TempDir dir;
  tlktest::EncodeOptions options;
  // 40 * 107374181 + 20 is the last count whose records fit in 32 bits.
  options.string_count = 107374181;
  const std::string path = dir.Join("dialog.tlk");
  testfs::WriteFile(path, tlktest::Encode({{1, "one"}, {1, "two"}}, options));
  EXPECT_TRUE(testmem::RunsWithin(16, [&] { TalkTable table(path); }));
  TalkTable table(path);
  EXPECT_LE(table.GetStringCount(), 2u);
}

}  // namespace

}  // namespace kestrane
