// A count in an archive's header is only a claim: a file of a few hundred
// bytes that claims the largest count its format can state is read with
// memory proportional to its size, whatever becomes of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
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

// The limit passed to testmem::RunsWithin for each case. The archives here are tiny, while the
// claimed counts run up to 0xFFFFFFFF, so even a table of one byte per claimed entry would need
// about 4 GiB and go far beyond it.
constexpr std::size_t kMegabytes = 16;

// Opens the container and lists and extracts whatever it then holds.
void OpenAndExtract(ResourceContainer& container) {
  // The cap of 16 keeps the loop short when a container accepts the claimed count; without it a
  // count of 0xFFFFFFFF would mean about four billion extractions. Results are ignored because
  // refusing the archive, listing nothing and listing the real entries are all acceptable here.
  for (FileIndex i = 0; i < container.GetEncapsulatedFileCount() && i < 16; ++i) {
    containertest::ExtractByIndex(container, i);
  }
}

TEST(ResourceBounds, LargestHeaderCountsCostMemoryOfTheFileSizeOnly) {
  TempDir dir;
  // The BIF that both KEY cases name as data\x.bif; they mount with dir.path() as the base
  // directory.
  testfs::WriteFile(dir.Join("data/x.bif"), biftest::Encode({{2017, Bytes("2da")}}));
  const std::vector<erftest::Entry> entries = {{"a", 2027, Bytes("utc")}, {"b", 2012, {}}};
  erftest::EncodeOptions short_names;
  // Name width and version go together: this pair is what the kShort16 case below opens, while the
  // default options serve kLong32.
  short_names.name_width = 16;
  short_names.version = "V1.0";
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Patch patch;
    // Constructs the container inside the callback, so that parsing the header falls under the
    // memory limit along with listing and extraction.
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
    // The table is const, so the patch works on a copy.
    std::vector<std::uint8_t> bytes = c.bytes;
    c.patch(&bytes);
    const std::string path = dir.Join("claims");
    testfs::WriteFile(path, bytes);
    // The path is rewritten for each case, and the container from the case before is already
    // destroyed by then.
    EXPECT_TRUE(testmem::RunsWithin(kMegabytes, [&] { c.open(path); }));
  }
}

TEST(ResourceBounds, ZipClaimingTheLargestMemberCount) {
  TempDir dir;
  // Built apart from the table above because the zip count sits near the end of the file and has
  // to be searched for.
  const std::string path = dir.Join("data.zip");
  ziptest::WriteZip(path, {{"a.utc", Bytes("a"), true}, {"b.utc", Bytes("b"), false}});
  std::vector<std::uint8_t> zip = testfs::ReadFile(path);
  // The end-of-central-directory record: entries on this disk and in all.
  for (std::size_t at = zip.size() - 22;; --at) {
    // The record takes 22 bytes when the archive has no comment, so the search starts there and
    // walks backwards to the signature.
    if (zip[at] == 0x50 && zip[at + 1] == 0x4B && zip[at + 2] == 5 && zip[at + 3] == 6) {
      // Both counts are 16-bit fields, so 0xFFFF, or 65535 members, is the most they can state;
      // the archive really holds two.
      zip[at + 8] = zip[at + 9] = zip[at + 10] = zip[at + 11] = 0xFF;
      break;
    }
    // Stops the test at offset 0 when no signature was found, before the unsigned index would wrap
    // round.
    ASSERT_GT(at, 0u);
  }
  testfs::WriteFile(path, zip);
  EXPECT_TRUE(testmem::RunsWithin(kMegabytes, [&] {
    ZipContainer container(path);
    OpenAndExtract(container);
  }));
}

// A template an archive claims to be larger than any real one is refused
// when it is opened, from the archive's tables alone: nothing is read or
// inflated, so a small archive cannot make the run hold gigabytes. Other
// resources of that size, and small templates beside it, open as before.
constexpr std::uint32_t kOversized = (64u << 20) + 1;
constexpr FileIndex kNone = ~FileIndex{0};

std::uint32_t LittleEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return biftest::GetU32(bytes, at);
}

// Sets both sizes of the zip's central-directory record |index|.
void ClaimZipMemberSizes(std::vector<std::uint8_t>* zip, std::size_t index,
                         std::uint32_t compressed, std::uint32_t inflated) {
  std::size_t seen = 0;
  for (std::size_t at = 0; at + 46 <= zip->size(); ++at) {
    if ((*zip)[at] != 0x50 || (*zip)[at + 1] != 0x4B || (*zip)[at + 2] != 1 ||
        (*zip)[at + 3] != 2 || seen++ != index)
      continue;
    biftest::PutU32(zip, at + 20, compressed);
    biftest::PutU32(zip, at + 24, inflated);
    return;
  }
  FAIL() << "no central-directory record " << index;
}

// Grows the file to |size| without writing the bytes (sparse where it can).
void ExtendFile(const std::string& path, std::uint64_t size) {
  std::filesystem::resize_file(path, size);
}

TEST(ResourceBounds, OversizedTemplatesAreRefusedBeforeAnythingIsRead) {
  TempDir dir;
  const std::vector<std::uint8_t> zeros(24u << 20, 0);  // deflates about 1000 to 1
  const struct {
    const char* what;
    std::function<std::unique_ptr<ResourceContainer>(const std::string&)> make;
    FileIndex oversized;
    FileIndex fine;  // a resource that still opens
  } cases[] = {
      {"zip bomb: a template inflating 1000 times its stored size",
       [&](const std::string& p) {
         ziptest::WriteZip(p, {{"Chest01.UTP", zeros, true}, {"ok.utp", Bytes("gff"), true}});
         return std::make_unique<ZipContainer>(p);
       },
       0, 1},
      {"zip bomb: any member inflating 1000 times its stored size",
       [&](const std::string& p) {
         ziptest::WriteZip(p, {{"big.tga", zeros, true}, {"ok.utp", Bytes("gff"), true}});
         return std::make_unique<ZipContainer>(p);
       },
       0, 1},
      {"zip member declaring a stored template of more than 64 MB",
       [&](const std::string& p) {
         ziptest::WriteZip(p,
                           {{"ok.utp", Bytes("gff"), false}, {"chest01.utc", Bytes("x"), false}});
         std::vector<std::uint8_t> zip = testfs::ReadFile(p);
         ClaimZipMemberSizes(&zip, 1, kOversized, kOversized);
         testfs::WriteFile(p, zip);
         return std::make_unique<ZipContainer>(p);
       },
       1, 0},
      {"ERF template entry of more than 64 MB",
       [&](const std::string& p) {
         std::vector<std::uint8_t> erf =
             erftest::Encode({{"area001", 2023, Bytes("git")}, {"chest01", 2044, Bytes("utp")}});
         const std::size_t entry = erftest::ResourceEntryOffset(2, 1);
         erftest::PutU32(&erf, entry + 4, kOversized);
         testfs::WriteFile(p, erf);
         ExtendFile(p, std::uint64_t{LittleEndian32(erf, entry)} + kOversized);
         return std::make_unique<ErfContainer>(p, ErfNameWidth::kLong32);
       },
       1, 0},
      {"ERF area file of more than 64 MB is no template: it opens",
       [&](const std::string& p) {
         std::vector<std::uint8_t> erf =
             erftest::Encode({{"chest01", 2044, Bytes("utp")}, {"area001", 2023, Bytes("git")}});
         const std::size_t entry = erftest::ResourceEntryOffset(2, 1);
         erftest::PutU32(&erf, entry + 4, kOversized);
         testfs::WriteFile(p, erf);
         ExtendFile(p, std::uint64_t{LittleEndian32(erf, entry)} + kOversized);
         return std::make_unique<ErfContainer>(p, ErfNameWidth::kLong32);
       },
       kNone, 1},
      {"BIF template entry of more than 64 MB",
       [&](const std::string& p) {
         std::vector<std::uint8_t> bif =
             biftest::Encode({{2017, Bytes("2da")}, {2027, Bytes("utc")}});
         const std::size_t entry = biftest::EntryOffset(1);
         biftest::PutU32(&bif, entry + 8, kOversized);
         testfs::WriteFile(p, bif);
         ExtendFile(p, std::uint64_t{LittleEndian32(bif, entry + 4)} + kOversized);
         return std::make_unique<BifContainer>(p);
       },
       1, 0},
      {"KEY template whose BIF entry is more than 64 MB",
       [&](const std::string& p) {
         std::vector<std::uint8_t> bif =
             biftest::Encode({{2017, Bytes("2da")}, {2017, Bytes("2da")}});
         const std::size_t entry = biftest::EntryOffset(1);
         biftest::PutU32(&bif, entry + 8, kOversized);
         const std::string bif_path = dir.Join("data/x.bif");
         testfs::WriteFile(bif_path, bif);
         ExtendFile(bif_path, std::uint64_t{LittleEndian32(bif, entry + 4)} + kOversized);
         testfs::WriteFile(
             p, keytest::Encode({{"data\\x.bif"}}, {{"ok", 2017, keytest::ResId(0, 0)},
                                                    {"chest01", 2044, keytest::ResId(0, 1)}}));
         return std::make_unique<KeyContainer>(p, dir.path());
       },
       1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Join("archive");
    std::unique_ptr<ResourceContainer> container = c.make(path);
    if (c.oversized != kNone) {
      EXPECT_EQ(container->OpenEncapsulatedFileByIndex(c.oversized), 0u);
      ResRef name;
      ResType type = 0;
      ASSERT_TRUE(container->GetEncapsulatedFileEntry(c.oversized, &name, &type));
      EXPECT_EQ(container->OpenEncapsulatedFile(name, type), 0u);
    }
    const FileHandle handle = container->OpenEncapsulatedFileByIndex(c.fine);
    EXPECT_NE(handle, 0u);
    if (handle != 0) {
      EXPECT_TRUE(container->CloseEncapsulatedFile(handle));
    }
  }
}

}  // namespace

}  // namespace kestrane
