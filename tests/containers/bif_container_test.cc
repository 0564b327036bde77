#include "containers/bif_container.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/common/temp_dir.h"
#include "support/containers/bif_encoder.h"
#include "support/containers/container_reads.h"

namespace kestrane {

namespace {

using containertest::Bytes;
using containertest::ExtractByIndex;
using containertest::FailureOf;
using containertest::PatternBytes;

constexpr std::uint32_t kTga = 3;
constexpr std::uint32_t k2da = 2017;

class BifContainerTest : public testing::Test {
 protected:
  // Each call takes a new file name, so a file is not overwritten while an earlier container of
  // the same test still has it open.
  std::string Write(const std::vector<std::uint8_t>& bytes) {
    const std::string path = temp_.Join("data" + std::to_string(++files_) + ".bif");
    testfs::WriteFile(path, bytes);
    return path;
  }
  // Gives the message of the exception thrown while opening, or "(no error)" if the container
  // could be built. The container is gone again when this returns.
  std::string CreationFailure(const std::vector<std::uint8_t>& bytes) {
    const std::string path = Write(bytes);
    return FailureOf([&] { BifContainer container(path); });
  }

  TempDir temp_;
  int files_ = 0;
};

TEST_F(BifContainerTest, ServesResourcesByIndexWithoutNames) {
  const std::vector<biftest::Resource> resources = {
      {k2da, Bytes("2DA V2.0\n")},
      // The upper half of ResourceType is not part of the type.
      {0xABCD0000u | kTga, PatternBytes(300000, 5)},
      {k2da, {}},
  };
  BifContainer container(Write(biftest::Encode(resources)));
  ASSERT_EQ(container.GetEncapsulatedFileCount(), 3u);
  const ResType types[] = {k2da, kTga, k2da};
  for (std::size_t i = 0; i < resources.size(); ++i) {
    SCOPED_TRACE(i);
    ResRef name;
    std::memset(name.ref_str, 'x', sizeof(name.ref_str));
    ResType type = 0;
    ASSERT_TRUE(container.GetEncapsulatedFileEntry(i, &name, &type));
    EXPECT_EQ(name, ResRef{});
    EXPECT_EQ(type, types[i]);
    const FileHandle handle = container.OpenEncapsulatedFileByIndex(i);
    EXPECT_EQ(handle, i + 1);
    EXPECT_EQ(container.GetEncapsulatedFileSize(handle), resources[i].data.size());
    EXPECT_EQ(container.GetEncapsulatedFileType(handle), types[i]);
    EXPECT_TRUE(container.CloseEncapsulatedFile(handle));
  }
  EXPECT_EQ(ExtractByIndex(container, 0), resources[0].data);
  EXPECT_EQ(ExtractByIndex(container, 1), resources[1].data);
  EXPECT_EQ(container.OpenEncapsulatedFile(ResRef{}, k2da), 0u);
  EXPECT_EQ(container.GetEncapsulatedFileSize(0), 0u);
  EXPECT_EQ(container.GetEncapsulatedFileSize(4), 0u);
  EXPECT_EQ(container.GetEncapsulatedFileType(4), kInvalidResType);
  ResRef name{};
  ResType type = 0;
  EXPECT_FALSE(container.GetEncapsulatedFileEntry(3, &name, &type));
  EXPECT_FALSE(container.CloseEncapsulatedFile(0));
}

TEST_F(BifContainerTest, OpenByIndexChecksTheWholeIndex) {
  BifContainer container(Write(biftest::Encode({{k2da, Bytes("a")}, {k2da, Bytes("b")}})));
  // Cut to 32 bits, (1 << 32) | 1 would become 1 and open the second resource. For the largest
  // index, adding one would wrap to 0.
  const struct {
    FileIndex index;
    FileHandle handle;
  } cases[] = {{0, 1}, {1, 2}, {2, 0}, {(FileIndex{1} << 32) | 1, 0}, {~FileIndex{0}, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(container.OpenEncapsulatedFileByIndex(c.index), c.handle) << c.index;
  }
}

TEST_F(BifContainerTest, ReadsAreCutToTheResource) {
  const std::vector<std::uint8_t> data = PatternBytes(150, 4);
  BifContainer container(Write(biftest::Encode({{k2da, data}, {k2da, {}}})));
  std::uint8_t buffer[4096];
  // Of 150 bytes, a read at 100 can deliver only 50 and still succeeds. A read that starts at the
  // end, one from the empty resource and one through a bad handle all fail.
  const struct {
    FileHandle handle;
    std::uint32_t offset;
    std::uint32_t count;
    bool result;
    std::uint32_t delivered;
  } cases[] = {{1, 100, 4096, true, 50}, {1, 0, 10, true, 10}, {1, 150, 1, false, 0},
               {2, 0, 4096, false, 0},   {0, 0, 1, false, 0},  {3, 0, 1, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.handle) + "@" + std::to_string(c.offset));
    // A value no case expects, so a failed read must itself set the count to 0.
    std::uint32_t read = 999;
    EXPECT_EQ(container.ReadEncapsulatedFile(c.handle, c.offset, c.count, &read, buffer), c.result);
    EXPECT_EQ(read, c.delivered);
    if (c.result) {
      EXPECT_EQ(std::memcmp(buffer, data.data() + c.offset, read), 0);
    }
  }
}

TEST_F(BifContainerTest, IdBitsAboveNineteenAreNotExamined) {
  std::vector<biftest::Resource> resources(5, {k2da, Bytes("r")});
  // The low 20 bits of an ID give the position in the table; the bits above them may hold anything
  // without disturbing the lookup.
  resources[3].id_high_bits = 5;
  BifContainer container(Write(biftest::Encode(resources)));
  EXPECT_EQ(container.OpenEncapsulatedFileByIndex(3), 4u);
}

TEST_F(BifContainerTest, EmptyTableOpens) {
  BifContainer container(Write(biftest::Encode({})));
  EXPECT_EQ(container.GetEncapsulatedFileCount(), 0u);
  EXPECT_EQ(container.OpenEncapsulatedFileByIndex(0), 0u);
}

TEST_F(BifContainerTest, RejectsDamagedFilesWithTheirMessages) {
  const std::vector<std::uint8_t> good = biftest::Encode({{k2da, Bytes("alpha")},
                                                          {k2da, Bytes("bravo")},
                                                          {k2da, Bytes("x")},
                                                          {k2da, Bytes("yz")},
                                                          {k2da, Bytes("omega")}});
  // The encoded file ends with the last byte of "omega", so the cases below can place an entry
  // exactly at the end or one byte past it.
  const std::uint32_t size = static_cast<std::uint32_t>(good.size());
  using Patch = std::function<void(std::vector<std::uint8_t>*)>;
  // Within a table entry the ID comes first, the data offset at byte 4 and the size at byte 8. In
  // the file header, byte 8 holds the entry count and byte 16 the table's offset.
  const auto offset_of = [](std::size_t i) { return biftest::EntryOffset(i) + 4; };
  const auto size_of = [](std::size_t i) { return biftest::EntryOffset(i) + 8; };
  // Each patch breaks one rule in a fresh copy of the good file, so each message belongs to one
  // check. The two cases without an error prove that the base file is valid and that the end check
  // is not too strict.
  const struct {
    const char* label;
    Patch patch;
    const char* failure;
  } cases[] = {
      {"intact", [](auto*) {}, "(no error)"},
      {"short header", [](auto* b) { b->resize(19); }, "ReadFile( Header ) failed."},
      {"other type", [](auto* b) { std::memcpy(b->data(), "BIFX", 4); },
       "Header.FileType is not BIFF (illegal BIF file)"},
      {"other version", [](auto* b) { std::memcpy(b->data() + 4, "V1.1", 4); },
       "Header.Version is not V1 (illegal BIF file)"},
      {"ID of position 3 at position 4",
       [](auto* b) { biftest::PutU32(b, biftest::EntryOffset(4), 3 | (5u << 20)); },
       "Key.ID mismatch"},
      {"offset and size wrap",
       [&](auto* b) {
         // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, which would pass a plain comparison with
         // the file size. Hence the separate overflow check.
         biftest::PutU32(b, offset_of(1), 0xFFFFFFF0);
         biftest::PutU32(b, size_of(1), 0x20);
       },
       "Key.Offset overflow"},
      {"ends one byte past the file", [&](auto* b) { biftest::PutU32(b, size_of(4), 6); },
       "BIF KEY entry exceeds file size"},
      {"ends exactly at the end of the file",
       [&](auto* b) {
         // size - 3 plus 3 is the file size itself, which is still allowed.
         biftest::PutU32(b, offset_of(0), size - 3);
         biftest::PutU32(b, size_of(0), 3);
       },
       "(no error)"},
      {"table beyond the file", [&](auto* b) { biftest::PutU32(b, 16, size + 1); },
       "ReadFile( Key ) failed."},
      {"count the file cannot hold, stopped by an ID",
       [](auto* b) { biftest::PutU32(b, 8, 0xFFFFFFFF); }, "Key.ID mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::uint8_t> bytes = good;
    c.patch(&bytes);
    EXPECT_EQ(CreationFailure(bytes), c.failure);
  }
}

TEST_F(BifContainerTest, CountBeyondTheFileFailsAtTheFirstMissingEntry) {
  // Well-formed empty entries fill the file; only its end stops the table.
  std::vector<biftest::Resource> resources(50, {k2da, {}});
  // Empty resources add no data behind the table, so no stray bytes can be taken for a 51st entry
  // and fail on their ID first, as in the last case above.
  std::vector<std::uint8_t> bytes = biftest::Encode(resources);
  biftest::PutU32(&bytes, 8, 0xFFFFFFFF);
  EXPECT_EQ(CreationFailure(bytes), "ReadFile( Key ) failed.");
}

TEST_F(BifContainerTest, MissingFileFailsWithTheBaseKindAndLeavesNothingOpen) {
  // A negative count means that open files cannot be counted here, and the comparison at the end
  // is left out.
  const int before = containertest::OpenFileCount();
  EXPECT_EQ(FailureOf([&] { BifContainer c(temp_.Join("absent.bif")); }),
            "base: Failed to open BIF file.");
  std::vector<std::uint8_t> bytes = biftest::Encode({{k2da, Bytes("a")}});
  // Fails after the file was opened, so the constructor has to close it on its way out. The
  // missing file is the only failure here reported with the "base:" mark.
  bytes[0] = 'X';
  EXPECT_EQ(CreationFailure(bytes), "Header.FileType is not BIFF (illegal BIF file)");
  if (before >= 0) {
    EXPECT_EQ(containertest::OpenFileCount(), before);
  }
}

}  // namespace

}  // namespace kestrane
