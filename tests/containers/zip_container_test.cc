#include "containers/zip_container.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/common/temp_dir.h"
#include "support/containers/container_reads.h"
#include "support/containers/zip_writer.h"

namespace kestrane {

namespace {

using containertest::Bytes;
using containertest::ExtractByIndex;
using containertest::FailureOf;
using containertest::PatternBytes;

// The types expected for the extensions utc, tga and mdb in the listings below.
constexpr ResType kUtc = 2027;
constexpr ResType kTga = 3;
constexpr ResType kMdb = 4000;

// One listed entry. The defaulted comparison lets a test compare a whole listing at once,
// including its order and duplicates.
struct Listed {
  std::string name;
  ResType type;
  bool operator==(const Listed&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints entries as name/type when a
// comparison fails.
void PrintTo(const Listed& listed, std::ostream* out) { *out << listed.name << "/" << listed.type; }

// Reads the listing through the public interface in index order, so a position in the result is
// also the index to open.
std::vector<Listed> ListAll(ZipContainer& container) {
  std::vector<Listed> listed;
  for (FileIndex i = 0; i < container.GetEncapsulatedFileCount(); ++i) {
    ResRef name;
    ResType type = 0;
    EXPECT_TRUE(container.GetEncapsulatedFileEntry(i, &name, &type));
    // The length is bounded by the array because a name that fills it has no terminator.
    listed.push_back(
        {std::string(name.ref_str, strnlen(name.ref_str, sizeof(name.ref_str))), type});
  }
  return listed;
}

class ZipContainerTest : public testing::Test {
 protected:
  // Numbers the files data1.zip, data2.zip and so on, so one test can hold several archives
  // without overwriting any.
  std::string Write(const std::vector<ziptest::Member>& members) {
    const std::string path = temp_.Join("data" + std::to_string(++files_) + ".zip");
    ziptest::WriteZip(path, members);
    return path;
  }
  // One member whose central-directory record lost its signature.
  std::string CentralRecordDamaged() {
    const std::string path = Write({{"a.utc", Bytes("aaaa"), false}});
    std::vector<std::uint8_t> zip = testfs::ReadFile(path);
    // Writing the bound as at + 4 <= size keeps the four-byte look-ahead inside the buffer and
    // avoids unsigned underflow on a short file.
    for (std::size_t at = 0; at + 4 <= zip.size(); ++at) {
      // The end-of-central-directory record stays intact, so the archive still opens and the
      // failure comes only when the first member is looked up.
      if (zip[at] == 0x50 && zip[at + 1] == 0x4B && zip[at + 2] == 0x01 && zip[at + 3] == 0x02)
        zip[at + 3] = 0x07;
    }
    testfs::WriteFile(path, zip);
    return path;
  }
  // Returns the constructor's failure message, or "(no error)" when it completes. The container is
  // destroyed before this returns, so no archive stays open.
  std::string CreationFailure(const std::string& path) {
    return FailureOf([&] { ZipContainer container(path); });
  }

  TempDir temp_;
  int files_ = 0;
};

TEST_F(ZipContainerTest, ListsMembersByBaseNameAndExtension) {
  const std::string forty = "a_very_long_model_name_of_forty_chars_xx";
  ASSERT_EQ(forty.size(), 40u);
  ZipContainer container(Write({
      {"Foo/Bar.UTC", Bytes("first"), true},
      {"textures/", {}, false},
      {"bar.utc", Bytes("second"), false},
      {"textures\\sub/Stone.tga", Bytes("tga"), true},
      {"data.xyz", Bytes("unknown type"), true},
      {"models/" + forty + ".mdb", Bytes("long"), true},
      {"a.b.c.utc", Bytes("dots"), false},
  }));
  const std::vector<Listed> expected = {
      {"bar", kUtc},
      {"bar", kUtc},
      {"stone", kTga},
      {"data", kInvalidResType},
      {forty.substr(0, 32), kMdb},
      {"a.b.c", kUtc},
  };
  EXPECT_EQ(ListAll(container), expected);
  ResRef name{};
  ResType type = 0;
  EXPECT_FALSE(container.GetEncapsulatedFileEntry(expected.size(), &name, &type));

  // By name: the first of the two bar.utc members.
  const FileHandle handle = container.OpenEncapsulatedFile(MakeResRef("bar"), kUtc);
  ASSERT_NE(handle, 0u);
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(containertest::ReadChunked(container, handle, &bytes));
  EXPECT_EQ(bytes, Bytes("first"));
  EXPECT_EQ(container.GetEncapsulatedFileType(handle), kUtc);
  EXPECT_TRUE(container.CloseEncapsulatedFile(handle));
  EXPECT_EQ(container.OpenEncapsulatedFile(MakeResRef("bar"), kTga), 0u);
  EXPECT_EQ(ExtractByIndex(container, 4), Bytes("long"));
  EXPECT_EQ(ExtractByIndex(container, 3), Bytes("unknown type"));
}

TEST_F(ZipContainerTest, CreationFailuresCarryTheirMessages) {
  const std::string garbage = temp_.Join("garbage.zip");
  testfs::WriteFile(garbage, std::string(5000, 'z'));
  const std::string truncated = Write({{"a.utc", PatternBytes(20000, 1), true}});
  std::vector<std::uint8_t> bytes = testfs::ReadFile(truncated);
  // The central directory lies at the end of a zip, so halving the file removes it.
  bytes.resize(bytes.size() / 2);
  testfs::WriteFile(truncated, bytes);
  const std::string absent = temp_.Join("absent.zip");

  // Cases expecting "(no error)" must open even if they list nothing; the rest must fail with
  // exactly the given text, which tells a file that cannot be opened from one whose first member
  // cannot be reached.
  const struct {
    std::string label;
    std::string path;
    std::string failure;
  } cases[] = {
      {"no extension", Write({{"a.utc", Bytes("a"), true}, {"docs/README", Bytes("r"), true}}),
       "(no error)"},
      {"only a member without extension", Write({{"README", Bytes("r"), false}}), "(no error)"},
      {"extension of 31 characters with its dot",
       Write({{"a." + std::string(30, 'x'), Bytes("r"), false}}), "(no error)"},
      {"central directory record damaged", CentralRecordDamaged(), "unzGoToFirstFile failed"},
      {"only a folder", Write({{"textures/", {}, false}}), "(no error)"},
      {"not a zip", garbage, "Failed to open .zip archive '" + garbage + "'."},
      {"cut in half", truncated, "Failed to open .zip archive '" + truncated + "'."},
      {"missing", absent, "Failed to open .zip archive '" + absent + "'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(CreationFailure(c.path), c.failure);
  }
}

TEST_F(ZipContainerTest, MembersNamingNoResourceArePassedOver) {
  // Such members used to make the whole archive fail to open, hiding every
  // template in it.
  const std::string long_folder(290, 'f');
  // Seven members go in and two come out. The skipped ones stand before, between and after a.utc,
  // so a mix-up of archive position and listing index would show.
  ZipContainer container(Write({
      {"README", Bytes("read me"), false},
      {"a.utc", Bytes("a"), true},
      {"docs/LICENSE", Bytes("text"), true},
      {"b." + std::string(31, 'x'), Bytes("extension too long"), false},
      {long_folder + "/cut.utc", Bytes("extension lost to the cut"), false},
      {"textures/", {}, false},
      {"models/c.mdb", Bytes("c"), true},
  }));
  EXPECT_EQ(ListAll(container), (std::vector<Listed>{{"a", kUtc}, {"c", kMdb}}));
  // Index 0 is the archive's second member and index 1 its seventh; the contents prove that each
  // index leads to the right data.
  EXPECT_EQ(ExtractByIndex(container, 0), Bytes("a"));
  EXPECT_EQ(ExtractByIndex(container, 1), Bytes("c"));
}

TEST_F(ZipContainerTest, EmptyArchiveIsNotMounted) {
  // Which step refuses it depends on the minizip build: Debian's already
  // refuses to open an archive without members.
  const std::string failure = CreationFailure(Write({}));
  // Accepts either message; rfind with position 0 tests only whether the text begins with the
  // prefix.
  EXPECT_TRUE(failure == "unzGoToFirstFile failed" ||
              failure.rfind("Failed to open .zip archive '", 0) == 0)
      << failure;
}

TEST_F(ZipContainerTest, LongMemberNamesAreExaminedUpTo256Characters) {
  // 300 characters: the examined text keeps "z:\" + the first 256, so the
  // extension beyond them is lost and the member has none.
  std::string folder(290, 'f');
  // The folder name alone is 290 characters, so neither the slash nor the extension falls within
  // the examined part.
  ZipContainer cut(Write({{folder + "/x.utc", Bytes("x"), false}}));
  // The archive opens all the same and is simply empty.
  EXPECT_EQ(cut.GetEncapsulatedFileCount(), 0u);
  folder.resize(240);
  // Now 240 characters of folder and 9 of "/name.utc" make 249, which fits, so name and extension
  // survive.
  ZipContainer container(Write({{folder + "/name.utc", Bytes("y"), false}}));
  EXPECT_EQ(ListAll(container), (std::vector<Listed>{{"name", kUtc}}));
}

TEST_F(ZipContainerTest, OneMemberOpenAtATime) {
  ZipContainer container(Write({{"a.utc", Bytes("aaa"), true}, {"b.utc", Bytes("bbb"), false}}));
  const FileHandle a = container.OpenEncapsulatedFileByIndex(0);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(container.OpenEncapsulatedFileByIndex(1), 0u);
  EXPECT_EQ(container.OpenEncapsulatedFile(MakeResRef("b"), kUtc), 0u);
  EXPECT_EQ(container.GetEncapsulatedFileSize(a + 1), 0u);
  EXPECT_EQ(container.GetEncapsulatedFileType(a + 1), kInvalidResType);
  EXPECT_FALSE(container.CloseEncapsulatedFile(a + 1));
  EXPECT_FALSE(container.CloseEncapsulatedFile(0));
  EXPECT_EQ(container.GetEncapsulatedFileSize(a), 3u);
  EXPECT_TRUE(container.CloseEncapsulatedFile(a));
  EXPECT_FALSE(container.CloseEncapsulatedFile(a));
  EXPECT_EQ(container.GetEncapsulatedFileSize(a), 0u);

  const FileHandle b = container.OpenEncapsulatedFileByIndex(1);
  ASSERT_NE(b, 0u);
  EXPECT_NE(b, a);
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(containertest::ReadChunked(container, b, &bytes));
  EXPECT_EQ(bytes, Bytes("bbb"));
  std::uint32_t read = 77;
  std::uint8_t buffer[8];
  EXPECT_FALSE(container.ReadEncapsulatedFile(a, 0, sizeof(buffer), &read, buffer));
  EXPECT_EQ(read, 77u);
  EXPECT_TRUE(container.CloseEncapsulatedFile(b));
  EXPECT_EQ(container.OpenEncapsulatedFileByIndex(2), 0u);
  // Reopening starts again from the first byte.
  EXPECT_EQ(ExtractByIndex(container, 0), Bytes("aaa"));
  EXPECT_EQ(ExtractByIndex(container, 0), Bytes("aaa"));
}

TEST_F(ZipContainerTest, ReadsMustContinueWhereThePreviousEnded) {
  // Deflated data passes through inflate and stored data is copied straight, so the ordering rule
  // is checked on both.
  for (const bool deflate : {true, false}) {
    SCOPED_TRACE(deflate ? "deflated" : "stored");
    const std::vector<std::uint8_t> data = PatternBytes(10000, 11);
    ZipContainer container(Write({{"m.utc", data, deflate}}));
    const FileHandle handle = container.OpenEncapsulatedFileByIndex(0);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(container.GetEncapsulatedFileSize(handle), 10000u);
    std::vector<std::uint8_t> buffer(4096);
    // The steps share one open handle and depend on each other. Two full reads reach 8192, leaving
    // 10000 - 8192 = 1808 bytes for the third. The refused reads at 4096 and 0 in between must not
    // move the position, or the read at 8192 would fail. At the end, offset 10000 is refused too,
    // rather than succeeding with zero bytes.
    const struct {
      std::uint32_t offset;
      bool result;
      std::uint32_t delivered;
    } steps[] = {{0, true, 4096},    {4096, true, 4096}, {4096, false, 0}, {0, false, 0},
                 {8192, true, 1808}, {10000, false, 0},  {9999, false, 0}};
    std::uint32_t expected_offset = 0;
    for (const auto& step : steps) {
      SCOPED_TRACE(step.offset);
      std::uint32_t read = 0xDEAD;
      EXPECT_EQ(container.ReadEncapsulatedFile(handle, step.offset, 4096, &read, buffer.data()),
                step.result);
      if (!step.result) {
        EXPECT_EQ(read, 0xDEADu);  // left untouched
        continue;
      }
      EXPECT_EQ(read, step.delivered);
      // The expected position advances only by what was delivered, so each successful read is
      // compared with the matching part of the source.
      EXPECT_EQ(std::memcmp(buffer.data(), data.data() + expected_offset, read), 0);
      expected_offset += read;
    }
    EXPECT_TRUE(container.CloseEncapsulatedFile(handle));
  }
}

TEST_F(ZipContainerTest, ExtractsStoredAndDeflatedMembersExactly) {
  // The sizes range from one byte to just over 6 MiB, with a long run of zeros that compresses
  // heavily and one member of exactly 8192 bytes.
  const std::vector<ziptest::Member> members = {
      {"big/terrain.mdb", PatternBytes(6 * 1024 * 1024 + 123, 21), true},
      {"stored.tga", PatternBytes(70001, 22), false},
      {"tiny.utc", Bytes("t"), true},
      {"zeros.utc", std::vector<std::uint8_t>(3 * 1024 * 1024, 0), true},
      {"exact.utc", PatternBytes(8192, 23), true},
  };
  ZipContainer container(Write(members));
  // None of these members may be skipped, since the loops below use one index for both the
  // container and the source list.
  ASSERT_EQ(container.GetEncapsulatedFileCount(), members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(members[i].name);
    EXPECT_EQ(ExtractByIndex(container, i), members[i].data);
  }
  // Backwards and again, so the library repositions across the archive.
  for (std::size_t i = members.size(); i-- > 0;) {
    SCOPED_TRACE(members[i].name);
    EXPECT_EQ(ExtractByIndex(container, i), members[i].data);
  }
}

// Offset of the first member's data: its local header is at the start.
std::size_t FirstMemberData(const std::vector<std::uint8_t>& zip) {
  // Lengths are little-endian 16-bit values at offsets 26 and 28, following the layout of a local
  // header.
  const std::size_t name_length = zip[26] | (zip[27] << 8);
  const std::size_t extra_length = zip[28] | (zip[29] << 8);
  // The fixed part of the header is 30 bytes. For bad.utc, with a name of 7 bytes and no extra
  // field, the data would start at 37.
  return 30 + name_length + extra_length;
}

TEST_F(ZipContainerTest, DamagedMemberDataMakesTheReadFail) {
  const std::vector<std::uint8_t> data = PatternBytes(200000, 31);
  const std::string path = Write({{"bad.utc", data, true}, {"good.utc", Bytes("fine"), true}});
  std::vector<std::uint8_t> zip = testfs::ReadFile(path);
  // A final block of the reserved type 3: inflate must reject it.
  zip[FirstMemberData(zip)] = 0xFF;
  testfs::WriteFile(path, zip);

  ZipContainer container(path);
  const FileHandle handle = container.OpenEncapsulatedFileByIndex(0);
  // Opening still succeeds because the headers are untouched; the damage appears only once data is
  // inflated.
  ASSERT_NE(handle, 0u);
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(containertest::ReadChunked(container, handle, &bytes));
  EXPECT_TRUE(container.CloseEncapsulatedFile(handle));
  // The failed member must not spoil the archive: after it is closed, the next one extracts in
  // full.
  EXPECT_EQ(ExtractByIndex(container, 1), Bytes("fine"));
}

TEST_F(ZipContainerTest, MemberClaimingMoreThanTheFileHoldsFailsToRead) {
  // Stored rather than deflated, so no end marker in the data stops the read and the claimed size
  // alone says how much to expect.
  const std::string path = Write({{"cut.tga", PatternBytes(5000, 41), false}});
  std::vector<std::uint8_t> zip = testfs::ReadFile(path);
  // Writes the value in little-endian order, as zip fields are: 50000 is 0xC350 and becomes 50 C3
  // 00 00.
  const auto put32 = [&zip](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  // Sizes in the local header and in the central directory record.
  put32(18, 50000);
  // Offsets 18 and 22 hold the compressed and uncompressed sizes, which are equal for a stored
  // member.
  put32(22, 50000);
  for (std::size_t at = 0; at + 4 <= zip.size(); ++at) {
    if (zip[at] == 0x50 && zip[at + 1] == 0x4B && zip[at + 2] == 0x01 && zip[at + 3] == 0x02) {
      // The central record keeps the same two sizes at 20 and 24. Both places are changed alike so
      // that the headers agree and the member can still be opened.
      put32(at + 20, 50000);
      put32(at + 24, 50000);
    }
  }
  testfs::WriteFile(path, zip);
  ZipContainer container(path);
  const FileHandle handle = container.OpenEncapsulatedFileByIndex(0);
  ASSERT_NE(handle, 0u);
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(containertest::ReadChunked(container, handle, &bytes));
  // Whatever was delivered before the failure has to come from the file, so it cannot exceed the
  // file's size.
  EXPECT_LE(bytes.size(), zip.size());
}

TEST_F(ZipContainerTest, DestroyingWithAMemberOpenClosesTheArchive) {
  // A negative count means that open files cannot be counted here, and the comparison at the end
  // is then left out.
  const int before = containertest::OpenFileCount();
  {
    ZipContainer container(Write({{"a.utc", PatternBytes(9000, 2), true}}));
    const FileHandle handle = container.OpenEncapsulatedFileByIndex(0);
    ASSERT_NE(handle, 0u);
    std::uint8_t buffer[100];
    std::uint32_t read = 0;
    // Reads 100 of 9000 bytes and leaves the scope without closing the handle, so the destructor
    // meets a member in mid-read.
    EXPECT_TRUE(container.ReadEncapsulatedFile(handle, 0, sizeof(buffer), &read, buffer));
  }
  // The second path to a leak: here the archive opens and the constructor fails afterwards, so it
  // has to close the file itself, as no destructor runs for an object that was not fully
  // constructed.
  EXPECT_EQ(CreationFailure(CentralRecordDamaged()), "unzGoToFirstFile failed");
  if (before >= 0) {
    // Equal counts show that both the destroyed container and the failed construction released
    // their files.
    EXPECT_EQ(containertest::OpenFileCount(), before);
  }
}

}  // namespace

}  // namespace kestrane
