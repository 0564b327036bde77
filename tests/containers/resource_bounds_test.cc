// A count in an archive's header is only a claim: a file of a few hundred
// bytes that claims the largest count its format can state is read with
// memory proportional to its size, whatever becomes of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "containers/bif_container.h"
#include "containers/erf_container.h"
#include "containers/key_container.h"
#include "containers/zip_container.h"
#include "support/common/memory_limit.h"
#include "support/common/temp_dir.h"
#include "support/containers/bif_encoder.h"
#include "support/containers/container_reads.h"
#include "support/containers/erf_encoder.h"
#include "support/containers/key_encoder.h"
#include "support/containers/zip_writer.h"

namespace kestrane {

namespace {

using containertest::Bytes;
using Patch = std::function<void(std::vector<std::uint8_t>*)>;

constexpr std::size_t kMegabytes = 16;

// Opens the container and lists and extracts whatever it then holds.
void OpenAndExtract(ResourceContainer& container) {
  for (FileIndex i = 0; i < container.GetEncapsulatedFileCount() && i < 16; ++i) {
    containertest::ExtractByIndex(container, i);
  }
}

TEST(ResourceBounds, LargestHeaderCountsCostMemoryOfTheFileSizeOnly) {
  TempDir dir;
  testfs::WriteFile(dir.Join("data/x.bif"), biftest::Encode({{2017, Bytes("2da")}}));
  const std::vector<erftest::Entry> entries = {{"a", 2027, Bytes("utc")}, {"b", 2012, {}}};
  erftest::EncodeOptions short_names;
  short_names.name_width = 16;
  short_names.version = "V1.0";
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Patch patch;
    std::function<void(const std::string&)> open;
  } cases[] = {
      {"ERF entry count", erftest::Encode(entries),
       [](auto* b) { erftest::PutU32(b, 16, 0xFFFFFFFF); },
       [](const std::string& p) {
         ErfContainer c(p, ErfNameWidth::kLong32);
         OpenAndExtract(c);
       }},
      {"first-game ERF entry count", erftest::Encode(entries, short_names),
       [](auto* b) { erftest::PutU32(b, 16, 0xFFFFFFFF); },
       [](const std::string& p) {
         ErfContainer c(p, ErfNameWidth::kShort16);
         OpenAndExtract(c);
       }},
      {"BIF resource count", biftest::Encode({{2017, Bytes("2da")}}),
       [](auto* b) { biftest::PutU32(b, 8, 0xFFFFFFFF); },
       [](const std::string& p) {
         BifContainer c(p);
         OpenAndExtract(c);
       }},
      {"KEY BIF count", keytest::Encode({{"data\\x.bif"}}, {{"a", 2017, 0}}),
       [](auto* b) { biftest::PutU32(b, 8, 0xFFFFFFFF); },
       [&](const std::string& p) {
         KeyContainer c(p, dir.path());
         OpenAndExtract(c);
       }},
      {"KEY key count", keytest::Encode({{"data\\x.bif"}}, {{"a", 2017, 0}}),
       [](auto* b) { biftest::PutU32(b, 12, 0xFFFFFFFF); },
       [&](const std::string& p) {
         KeyContainer c(p, dir.path());
         OpenAndExtract(c);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = c.bytes;
    c.patch(&bytes);
    const std::string path = dir.Join("claims");
    testfs::WriteFile(path, bytes);
    EXPECT_TRUE(testmem::RunsWithin(kMegabytes, [&] { c.open(path); }));
  }
}

TEST(ResourceBounds, ZipClaimingTheLargestMemberCount) {
  TempDir dir;
  const std::string path = dir.Join("data.zip");
  ziptest::WriteZip(path, {{"a.utc", Bytes("a"), true}, {"b.utc", Bytes("b"), false}});
  std::vector<std::uint8_t> zip = testfs::ReadFile(path);
  // The end-of-central-directory record: entries on this disk and in all.
  for (std::size_t at = zip.size() - 22;; --at) {
    if (zip[at] == 0x50 && zip[at + 1] == 0x4B && zip[at + 2] == 5 && zip[at + 3] == 6) {
      zip[at + 8] = zip[at + 9] = zip[at + 10] = zip[at + 11] = 0xFF;
      break;
    }
    ASSERT_GT(at, 0u);
  }
  testfs::WriteFile(path, zip);
  EXPECT_TRUE(testmem::RunsWithin(kMegabytes, [&] {
    ZipContainer container(path);
    OpenAndExtract(container);
  }));
}

}  // namespace

}  // namespace kestrane
