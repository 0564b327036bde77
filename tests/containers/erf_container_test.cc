#include "containers/erf_container.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/common/temp_dir.h"
#include "support/containers/container_reads.h"
#include "support/containers/erf_encoder.h"

namespace kestrane {

namespace {

using containertest::Bytes;
using containertest::ExtractByIndex;
using containertest::FailureOf;
using containertest::PatternBytes;

constexpr ResType kUtc = 2027;
constexpr ResType kUti = 2025;
constexpr ResType kTxt = 10;

// Any width other than 16 becomes the long form; the suite only passes 32 and 16.
ErfNameWidth WidthOf(int name_width) {
  return name_width == 16 ? ErfNameWidth::kShort16 : ErfNameWidth::kLong32;
}

// The braces zero the whole ResRef before the copy, so a short name compares equal to a stored
// name padded with zeros. A 32-character name fills the field and has no terminator.
ResRef Name(const std::string& text) {
  ResRef name{};
  std::memcpy(name.ref_str, text.data(), std::min<std::size_t>(text.size(), 32));
  return name;
}

// Fixtures in both name widths: hak packs of the second game and the
// first game's 16-character archives behave the same apart from the width.
class ErfContainerTest : public testing::TestWithParam<int> {
 protected:
  int width() const { return GetParam(); }
  // Name width and version string change together here, and WidthOf(width()) must be given to the
  // container as well, or it would read the keys with the wrong stride.
  erftest::EncodeOptions Options() const {
    erftest::EncodeOptions options;
    options.name_width = width();
    options.version = width() == 16 ? "V1.0" : "V1.1";
    return options;
  }
  // The counter gives each archive its own path (archive1.hak, archive2.hak and so on), so a test
  // can write another one without touching a file that a live container reads.
  std::string Write(const std::vector<std::uint8_t>& bytes) {
    const std::string path = temp_.Join("archive" + std::to_string(++files_) + ".hak");
    testfs::WriteFile(path, bytes);
    return path;
  }
  std::string Write(const std::vector<erftest::Entry>& entries) {
    return Write(erftest::Encode(entries, Options()));
  }
  // The container lives only inside the lambda, so it is destroyed before the failure text is
  // returned. When construction succeeds the text is "(no error)".
  std::string CreationFailure(const std::vector<std::uint8_t>& bytes) {
    const std::string path = Write(bytes);
    return FailureOf([&] { ErfContainer container(path, WidthOf(width())); });
  }

  TempDir temp_;
  int files_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Widths, ErfContainerTest, testing::Values(32, 16),
                         [](const testing::TestParamInfo<int>& info) {
                           // Test name suffixes must be unique and made of letters, digits or
                           // underscores, which gives Names32 and Names16.
                           return "Names" + std::to_string(info.param);
                         });

TEST_P(ErfContainerTest, EnumeratesKeysInFileOrderWithTheirBytes) {
  const std::vector<erftest::Entry> entries = {
      {"goblin01", kUtc, Bytes("goblin data")},
      {"Sword", kUti, Bytes("sword")},
      {"empty", kTxt, {}},
      {"big", kTxt, PatternBytes(70000, 3)},
  };
  ErfContainer container(Write(entries), WidthOf(width()));
  ASSERT_EQ(container.GetEncapsulatedFileCount(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    ResRef name;
    // Filling the name with 'x' first proves that the call writes all 32 bytes; leftover padding
    // would make the comparison with Name() fail.
    std::memset(name.ref_str, 'x', sizeof(name.ref_str));
    ResType type = 0;
    ASSERT_TRUE(container.GetEncapsulatedFileEntry(i, &name, &type));
    // Stored bytes as they are (letter case kept), the rest of the 32 zero.
    EXPECT_EQ(name, Name(entries[i].name));
    EXPECT_EQ(type, entries[i].type);
    const FileHandle handle = container.OpenEncapsulatedFileByIndex(i);
    EXPECT_EQ(handle, i + 1);
    EXPECT_EQ(container.GetEncapsulatedFileSize(handle), entries[i].data.size());
    EXPECT_EQ(container.GetEncapsulatedFileType(handle), entries[i].type);
    // An empty resource is left out because a read from it returns false even at offset 0, as
    // ReadsAreCutToTheResource shows.
    if (!entries[i].data.empty()) {
      EXPECT_EQ(ExtractByIndex(container, i), entries[i].data);
    }
  }
  ResRef name{};
  // 7 is none of the types in the archive, so finding it unchanged shows that a refused index
  // leaves the output alone.
  ResType type = 7;
  EXPECT_FALSE(container.GetEncapsulatedFileEntry(entries.size(), &name, &type));
  EXPECT_EQ(type, 7);
  EXPECT_EQ(container.OpenEncapsulatedFileByIndex(entries.size()), 0u);
}

TEST_P(ErfContainerTest, ShortWidthEntryLeavesBytes16To31Zero) {
  const std::string long_name = "abcdefghijklmnopqrstuvwxyz012345";  // 32 characters
  ErfContainer container(Write({{long_name, kUtc, Bytes("x")}}), WidthOf(width()));
  ResRef name;
  std::memset(name.ref_str, 'x', sizeof(name.ref_str));
  ResType type = 0;
  ASSERT_TRUE(container.GetEncapsulatedFileEntry(0, &name, &type));
  // With 16-byte names only "abcdefghijklmnop" is stored and the other 16 bytes must be zero; with
  // 32-byte names the whole string comes back.
  EXPECT_EQ(name, Name(long_name.substr(0, width())));
}

TEST_P(ErfContainerTest, OpensByNameAndTypeByteForByte) {
  ErfContainer container(Write({{"goblin", kUtc, Bytes("first")},
                                {"Orc", kUtc, Bytes("orc")},
                                {"goblin", kUti, Bytes("item")},
                                {"goblin", kUtc, Bytes("second")}}),
                         WidthOf(width()));
  struct Case {
    std::string name;
    ResType type;
    FileHandle handle;
  };
  const Case cases[] = {
      {"goblin", kUtc, 1},                                        // the first of two equal keys
      {"goblin", kUti, 3}, {"Orc", kUtc, 2},   {"orc", kUtc, 0},  // letter case counts
      {"goblin", kTxt, 0}, {"gobli", kUtc, 0}, {"", kUtc, 0},
  };
  // A shorter name such as "gobli" must not match as a prefix, and the type has to match as well
  // as the name: "goblin" gives handle 1 as kUtc but 3 as kUti.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + "/" + std::to_string(c.type));
    const FileHandle handle = container.OpenEncapsulatedFile(Name(c.name), c.type);
    EXPECT_EQ(handle, c.handle);
    if (handle != 0) {
      EXPECT_TRUE(container.CloseEncapsulatedFile(handle));
    }
  }
  EXPECT_FALSE(container.CloseEncapsulatedFile(0));
}

TEST_P(ErfContainerTest, ShortWidthComparesOnlySixteenBytesOfTheName) {
  const std::string stored = "a_sixteen_chars_";  // 16 characters
  ErfContainer container(Write({{stored, kUtc, Bytes("x")}}), WidthOf(width()));
  const FileHandle longer = container.OpenEncapsulatedFile(Name(stored + "tail"), kUtc);
  // At width 16 the extra "tail" lies outside the compared bytes, so the entry matches. At width
  // 32 it is compared with the stored zeros and the lookup gives 0.
  EXPECT_EQ(longer, width() == 16 ? 1u : 0u);
  EXPECT_EQ(container.OpenEncapsulatedFile(Name(stored), kUtc), 1u);
}

TEST_P(ErfContainerTest, ReadsAreCutToTheResource) {
  const std::vector<std::uint8_t> data = PatternBytes(150, 9);
  ErfContainer container(Write({{"a", kTxt, data}, {"empty", kTxt, {}}}), WidthOf(width()));
  std::vector<std::uint8_t> buffer(4096, 0);
  struct Case {
    FileHandle handle;
    std::uint32_t offset;
    std::uint32_t count;
    bool result;
    std::uint32_t delivered;
  };
  // Resource 1 has 150 bytes, so a read of 4096 at offset 100 delivers 50, and a read starting
  // exactly at 150 fails. Offset 0xFFFFFFFF plus 1 would wrap to 0 in 32 bits and must not pass as
  // a small end. Handle 3 is one past the two entries.
  const Case cases[] = {
      {1, 100, 4096, true, 50}, {1, 0, 150, true, 150},       {1, 149, 1, true, 1},
      {1, 150, 4096, false, 0}, {1, 0xFFFFFFFF, 1, false, 0}, {2, 0, 4096, false, 0},
      {0, 0, 1, false, 0},      {3, 0, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.handle) + "@" + std::to_string(c.offset));
    // The odd starting value shows that a failed read also sets the delivered count to 0.
    std::uint32_t read = 12345;
    EXPECT_EQ(container.ReadEncapsulatedFile(c.handle, c.offset, c.count, &read, buffer.data()),
              c.result);
    EXPECT_EQ(read, c.delivered);
    if (c.result) {
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + read, data.begin() + c.offset));
    }
  }
}

TEST_P(ErfContainerTest, InterleavedReadsOfTwoResourcesStayCorrect) {
  const std::vector<std::uint8_t> a = PatternBytes(10000, 1);
  const std::vector<std::uint8_t> b = PatternBytes(9000, 2);
  ErfContainer container(Write({{"a", kTxt, a}, {"b", kTxt, b}}), WidthOf(width()));
  std::vector<std::uint8_t> got_a, got_b;
  std::uint8_t chunk[1000];
  // Each step switches from one resource to the other, so a reader that relied on the file
  // position left by the previous read would return the wrong bytes. The second resource is 1,000
  // bytes shorter and drops out of the last step.
  for (std::uint32_t offset = 0; offset < 10000; offset += 1000) {
    std::uint32_t read = 0;
    ASSERT_TRUE(container.ReadEncapsulatedFile(1, offset, 1000, &read, chunk));
    got_a.insert(got_a.end(), chunk, chunk + read);
    if (offset < 9000) {
      ASSERT_TRUE(container.ReadEncapsulatedFile(2, offset, 1000, &read, chunk));
      got_b.insert(got_b.end(), chunk, chunk + read);
    }
  }
  EXPECT_EQ(got_a, a);
  EXPECT_EQ(got_b, b);
  // Going back within a resource re-reads the right bytes.
  std::uint32_t read = 0;
  ASSERT_TRUE(container.ReadEncapsulatedFile(1, 5, 10, &read, chunk));
  EXPECT_TRUE(std::equal(chunk, chunk + 10, a.begin() + 5));
}

TEST_P(ErfContainerTest, ZeroResourceIdMeansTheKeysOwnPosition) {
  std::vector<erftest::Entry> entries;
  for (int i = 0; i < 7; ++i)
    entries.push_back({"r" + std::to_string(i), kTxt, Bytes("data" + std::to_string(i))});
  std::vector<std::uint8_t> bytes = erftest::Encode(entries, Options());
  // Key 5 gets ID 0 although its position is not 0. It must still lead to resource entry 5; taking
  // the ID literally would return "data0".
  erftest::PutU32(&bytes, erftest::ResourceIdOffset(5, width()), 0);
  ErfContainer container(Write(bytes), WidthOf(width()));
  EXPECT_EQ(container.OpenEncapsulatedFile(Name("r5"), kTxt), 6u);
  EXPECT_EQ(ExtractByIndex(container, 5), Bytes("data5"));
}

TEST_P(ErfContainerTest, EmptyArchiveOpensWhateverItsOffsets) {
  std::vector<std::uint8_t> bytes = erftest::Encode({}, Options());
  // Both list offsets now point far outside the file, which is harmless with a count of 0 because
  // there is no key or entry to read.
  erftest::PutU32(&bytes, 24, 0xFFFFFFF0);
  erftest::PutU32(&bytes, 28, 0x7FFFFFFF);
  ErfContainer container(Write(bytes), WidthOf(width()));
  EXPECT_EQ(container.GetEncapsulatedFileCount(), 0u);
  EXPECT_EQ(container.OpenEncapsulatedFileByIndex(0), 0u);
}

// Damaged archives, each a patch of a good one with three entries, and the
// failure it must cause (or "(no error)").
struct Damage {
  const char* label;
  // The width is passed in because the key size, and with it the offset of every later field,
  // depends on it.
  std::function<void(std::vector<std::uint8_t>*, int width)> patch;
  const char* failure;
};

TEST_P(ErfContainerTest, RejectsDamagedArchivesWithTheirMessages) {
  const std::vector<erftest::Entry> entries = {
      {"a", kTxt, Bytes("alpha")}, {"b", kTxt, Bytes("bravo")}, {"c", kTxt, Bytes("charlie")}};
  const std::vector<std::uint8_t> good = erftest::Encode(entries, Options());
  const std::uint32_t size = static_cast<std::uint32_t>(good.size());
  const auto entry = [](int w, std::size_t i) { return erftest::ResourceEntryOffset(3, i, w); };
  // Offsets 16, 24 and 28 hold the entry count, key list offset and resource list offset. A key
  // list at size - 10 leaves ten bytes, less than even a 16-byte name. In the case one byte past
  // the file, "charlie" has 7 bytes and is given size 8.
  const Damage cases[] = {
      {"intact", [](auto*, int) {}, "(no error)"},
      {"short header", [](auto* b, int) { b->resize(159); }, "ReadFile( Header ) failed."},
      {"key list past the end", [size](auto* b, int) { erftest::PutU32(b, 24, size - 10); },
       "ReadFile( Key ) failed."},
      {"key list far beyond the file", [](auto* b, int) { erftest::PutU32(b, 24, 0xFFFFFF00); },
       "ReadFile( Key ) failed."},
      {"resource list beyond the file", [size](auto* b, int) { erftest::PutU32(b, 28, size + 1); },
       "ReadFile( Entry ) failed."},
      {"entry count the file cannot hold, stopped by a key",
       [](auto* b, int) { erftest::PutU32(b, 16, 0xFFFFFFFF); }, "Key.ResourceID mismatch"},
      {"resource id of another key",
       [](auto* b, int w) { erftest::PutU32(b, erftest::ResourceIdOffset(1, w), 2); },
       "Key.ResourceID mismatch"},
      {"offset and size wrap",
       [entry](auto* b, int w) {
         // 0xFFFFFFF0 + 0x20 is 0x100000010, which is 0x10 in 32 bits. The sum has to be checked
         // for overflow before it is compared with the file size.
         erftest::PutU32(b, entry(w, 1), 0xFFFFFFF0);
         erftest::PutU32(b, entry(w, 1) + 4, 0x20);
       },
       "Entry.OffsetToResource overflow"},
      {"ends one byte past the file",
       [entry, size](auto* b, int w) { erftest::PutU32(b, entry(w, 2) + 4, 8); },
       "ERF entry exceeds file size"},
      {"ends exactly at the end of the file",
       [entry, size](auto* b, int w) {
         // size - 4 plus 4 equals the file size, so the upper bound is inclusive.
         erftest::PutU32(b, entry(w, 0), size - 4);
         erftest::PutU32(b, entry(w, 0) + 4, 4);
       },
       "(no error)"},
      {"empty resource at the end of the file",
       [entry, size](auto* b, int w) {
         erftest::PutU32(b, entry(w, 0), size);
         erftest::PutU32(b, entry(w, 0) + 4, 0);
       },
       "(no error)"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case patches a fresh copy, so damage never carries over to the next one.
    std::vector<std::uint8_t> bytes = good;
    c.patch(&bytes, width());
    EXPECT_EQ(CreationFailure(bytes), c.failure);
  }
}

TEST_P(ErfContainerTest, EntryCountBeyondTheFileFailsAtTheFirstMissingKey) {
  // Zero-filled keys pass (ResourceID 0), so only the end of the file stops the list.
  std::vector<std::uint8_t> bytes = erftest::Encode({}, Options());
  // Makes room for exactly 100 keys, so the 101st read is the one that fails.
  bytes.resize(erftest::KeyOffset(100, width()), 0);
  erftest::PutU32(&bytes, 16, 0xFFFFFFFF);
  erftest::PutU32(&bytes, 24, static_cast<std::uint32_t>(erftest::kHeaderSize));
  EXPECT_EQ(CreationFailure(bytes), "ReadFile( Key ) failed.");
  erftest::PutU32(&bytes, 16, 100);
  // All 100 keys can now be read, but the resource list starts where key 90 does. The space of ten
  // keys is too small for 100 entries.
  erftest::PutU32(&bytes, 28, static_cast<std::uint32_t>(erftest::KeyOffset(90, width())));
  EXPECT_EQ(CreationFailure(bytes), "ReadFile( Entry ) failed.");
}

TEST_P(ErfContainerTest, KeyWithAnotherResourceIdAtPositionFiveFails) {
  std::vector<erftest::Entry> entries;
  for (int i = 0; i < 8; ++i) entries.push_back({"r" + std::to_string(i), kTxt, Bytes("x")});
  std::vector<std::uint8_t> bytes = erftest::Encode(entries, Options());
  // ID 7 does exist among the eight keys, so it is refused for not being the key's own position,
  // not for being out of range.
  erftest::PutU32(&bytes, erftest::ResourceIdOffset(5, width()), 7);
  EXPECT_EQ(CreationFailure(bytes), "Key.ResourceID mismatch");
}

TEST_P(ErfContainerTest, MissingFileFailsWithTheBaseKind) {
  EXPECT_EQ(FailureOf([&] { ErfContainer c(temp_.Join("absent.hak"), WidthOf(width())); }),
            "base: Failed to open ERF file.");
  // A directory exists but is no archive file, and it must fail in the same way as an absent path.
  EXPECT_EQ(FailureOf([&] { ErfContainer c(temp_.path(), WidthOf(width())); }),
            "base: Failed to open ERF file.");
}

TEST_P(ErfContainerTest, FailedCreationLeavesNoFileOpen) {
  const int before = containertest::OpenFileCount();
  if (before < 0) GTEST_SKIP() << "open files cannot be counted here";
  std::vector<std::uint8_t> bytes = erftest::Encode({{"a", kTxt, Bytes("x")}}, Options());
  erftest::PutU32(&bytes, erftest::ResourceIdOffset(0, width()), 9);
  // The bad ID is found after the file has been opened, so each round would leave one more file
  // open if the failing constructor did not close it.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(CreationFailure(bytes), "Key.ResourceID mismatch");
  EXPECT_EQ(containertest::OpenFileCount(), before);
}

}  // namespace

}  // namespace kestrane
