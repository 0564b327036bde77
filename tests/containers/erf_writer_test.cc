#include "containers/erf_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "containers/erf_container.h"
#include "platform/file.h"
#include "platform/replacement_file.h"
#include "support/common/temp_dir.h"
#include "support/containers/container_reads.h"
#include "support/containers/erf_encoder.h"

namespace kestrane {

namespace {

using containertest::Bytes;
using containertest::ExtractByIndex;
using containertest::FailureOf;
using containertest::PatternBytes;
using ByteVector = std::vector<std::uint8_t>;

constexpr ResType kGit = 2023;
constexpr ResType kAre = 2012;
constexpr ResType kUtc = 2027;
constexpr ResType kIfo = 2014;

ErfNameWidth WidthOf(int name_width) {
  return name_width == 16 ? ErfNameWidth::kShort16 : ErfNameWidth::kLong32;
}

// A module archive as the toolsets save one: a description in two
// languages, the build date, areas between other resources, one large
// resource that takes several copy pieces, an empty one.
std::vector<erftest::Entry> ModuleEntries() {
  return {
      {"module", kIfo, Bytes("ifo bytes")},
      {"harbour_gate", kAre, Bytes("are of the gate")},
      {"harbour_gate", kGit, Bytes("git of the gate")},
      {"repute", 2032, {}},
      {"Old Mill", kGit, PatternBytes(3 * 1024 * 1024 + 17, 5)},
      {"goblin01", kUtc, PatternBytes(900, 6)},
      {"cellar", kGit, PatternBytes(4000, 7)},
  };
}

class ErfWriterTest : public testing::TestWithParam<int> {
 protected:
  int width() const { return GetParam(); }
  erftest::EncodeOptions Options() const {
    erftest::EncodeOptions options;
    options.name_width = width();
    options.file_type = "MOD ";
    options.version = width() == 16 ? "V1.0" : "V1.1";
    options.strings = {{0, "Harbour Town, a small module"}, {2, "Port de la ville"}};
    options.build_year = 126;
    options.build_day = 357;
    options.description_strref = 16777321;
    return options;
  }
  std::string Write(const ByteVector& bytes) {
    const std::string path = temp_.Join("Harbour Town " + std::to_string(++files_) + ".mod");
    testfs::WriteFile(path, bytes);
    return path;
  }
  // What the writer makes of |bytes| with |replacements| (key index, bytes).
  ByteVector Rewrite(const ByteVector& bytes,
                     const std::vector<std::pair<std::size_t, ByteVector>>& replacements = {}) {
    ErfWriter writer(Write(bytes), WidthOf(width()));
    for (const auto& [index, data] : replacements) writer.ReplaceResource(index, data);
    return writer.WriteToMemory();
  }

  TempDir temp_;
  int files_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Widths, ErfWriterTest, testing::Values(32, 16),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Names" + std::to_string(info.param);
                         });

TEST_P(ErfWriterTest, UnchangedCanonicalArchiveComesOutByteForByte) {
  struct Case {
    const char* what;
    std::vector<erftest::Entry> entries;
    bool zero_resource_ids;
    bool no_strings;
  };
  const std::vector<Case> cases = {
      {"module", ModuleEntries(), false, false},
      {"ResourceIDs left 0", ModuleEntries(), true, false},
      {"no description", ModuleEntries(), false, true},
      {"no resources", {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    erftest::EncodeOptions options = Options();
    options.zero_resource_ids = c.zero_resource_ids;
    if (c.no_strings) options.strings.clear();
    ByteVector bytes = erftest::Encode(c.entries, options);
    // Reserved header bytes and a key's unused field are kept as they are.
    bytes[100] = 0x5A;
    bytes[159] = 0xC3;
    if (!c.entries.empty()) bytes[bytes[12] + erftest::KeyOffset(0, width()) + width() + 6] = 0x77;
    ErfWriter writer(Write(bytes), WidthOf(width()));
    EXPECT_TRUE(writer.canonical());
    EXPECT_FALSE(writer.changes_file());
    EXPECT_EQ(writer.WriteToMemory(), bytes);
  }
}

TEST_P(ErfWriterTest, ReplacedResourcesChangeOnlyTheirBytesAndTheOffsets) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, ByteVector>> replacements;
  };
  const std::vector<Case> cases = {
      {"one area grows", {{2, Bytes("git of the gate, refreshed and longer")}}},
      {"the large area shrinks", {{4, Bytes("small")}}},
      {"every area, one emptied", {{2, Bytes("g")}, {4, {}}, {6, PatternBytes(5000, 9)}}},
      {"the last resource", {{6, PatternBytes(10, 1)}}},
      {"a later replacement wins", {{2, Bytes("first")}, {2, Bytes("second")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<erftest::Entry> expected = ModuleEntries();
    for (const auto& [index, data] : c.replacements) expected[index].data = data;
    // The encoder lays the expected archive out on its own: every header
    // field, string and key the same, the data where the layout puts it.
    EXPECT_EQ(Rewrite(erftest::Encode(ModuleEntries(), Options()), c.replacements),
              erftest::Encode(expected, Options()));
  }
}

// New bytes that wait in another file (as areas wait in a spill file) come
// out as the same bytes held would, also when they take several pieces.
TEST_P(ErfWriterTest, NewBytesReadFromAnotherFileGiveWhatHeldBytesGive) {
  const std::string path = Write(erftest::Encode(ModuleEntries(), Options()));
  // Other bytes before, between and after the replacements.
  const ByteVector large = PatternBytes(2 * 1024 * 1024 + 3, 11);
  const ByteVector small = Bytes("git of the gate, refreshed");
  ByteVector spill = PatternBytes(777, 12);
  const std::size_t large_at = spill.size();
  spill.insert(spill.end(), large.begin(), large.end());
  spill.insert(spill.end(), 5, 0xEE);
  const std::size_t small_at = spill.size();
  spill.insert(spill.end(), small.begin(), small.end());
  spill.insert(spill.end(), 9, 0xDD);
  const std::string spill_path = temp_.Join("spill.tmp");
  testfs::WriteFile(spill_path, spill);
  const platform::OsFile file = platform::OpenForRead(spill_path);
  ASSERT_NE(file, platform::kInvalidFile);

  std::vector<erftest::Entry> expected = ModuleEntries();
  expected[2].data = small;
  expected[4].data = large;
  expected[6].data = {};
  {
    ErfWriter writer(path, WidthOf(width()));
    writer.ReplaceResource(2, file, small_at, static_cast<std::uint32_t>(small.size()));
    writer.ReplaceResource(4, file, large_at, static_cast<std::uint32_t>(large.size()));
    writer.ReplaceResource(6, file, 3, 0);
    EXPECT_TRUE(writer.changes_file());
    EXPECT_EQ(writer.WriteToMemory(), erftest::Encode(expected, Options()));
  }
  {
    // The stored bytes again, from the file: nothing changes.
    testfs::WriteFile(spill_path + ".same", ModuleEntries()[4].data);
    const platform::OsFile same = platform::OpenForRead(spill_path + ".same");
    ErfWriter writer(path, WidthOf(width()));
    writer.ReplaceResource(4, same, 0, static_cast<std::uint32_t>(ModuleEntries()[4].data.size()));
    EXPECT_FALSE(writer.changes_file());
    platform::CloseFile(same);
  }
  {
    ErfWriter writer(path, WidthOf(width()));
    writer.ReplaceResource(2, file, spill.size() - 4, 10);
    EXPECT_EQ(FailureOf([&] { writer.WriteToMemory(); }),
              "Failed to read a resource's new bytes: the file is shorter");
  }
  platform::CloseFile(file);
}

TEST_P(ErfWriterTest, OtherLayoutsComeOutCanonicalWithTheSameResources) {
  struct Case {
    const char* what;
    std::size_t padding;
    bool data_reversed;
    bool zero_resource_ids;
  };
  const std::vector<Case> cases = {
      {"padding between every part", 13, false, false},
      {"data out of key order", 0, true, false},
      {"both, ResourceIDs left 0", 4096, true, true},
  };
  const std::vector<std::pair<std::size_t, ByteVector>> refreshed = {{6, Bytes("new cellar")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    erftest::EncodeOptions options = Options();
    options.zero_resource_ids = c.zero_resource_ids;
    erftest::EncodeOptions other = options;
    other.padding = c.padding;
    other.data_reversed = c.data_reversed;
    const ByteVector bytes = erftest::Encode(ModuleEntries(), other);
    {
      ErfWriter writer(Write(bytes), WidthOf(width()));
      EXPECT_FALSE(writer.canonical());
      EXPECT_TRUE(writer.changes_file());
      EXPECT_EQ(writer.WriteToMemory(), erftest::Encode(ModuleEntries(), options));
    }
    std::vector<erftest::Entry> expected = ModuleEntries();
    expected[6].data = Bytes("new cellar");
    EXPECT_EQ(Rewrite(bytes, refreshed), erftest::Encode(expected, options));
  }
}

TEST_P(ErfWriterTest, WrittenArchiveReadsBackThroughTheContainer) {
  const std::vector<erftest::Entry> entries = ModuleEntries();
  erftest::EncodeOptions other = Options();
  other.padding = 3;
  other.data_reversed = true;
  const ByteVector written =
      Rewrite(erftest::Encode(entries, other), {{2, Bytes("refreshed gate")}});
  ErfContainer container(Write(written), WidthOf(width()));
  ASSERT_EQ(container.GetEncapsulatedFileCount(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    ResRef name{};
    ResType type = 0;
    ASSERT_TRUE(container.GetEncapsulatedFileEntry(i, &name, &type));
    EXPECT_EQ(std::string(name.ref_str, strnlen(name.ref_str, sizeof(name.ref_str))),
              entries[i].name.substr(0, static_cast<std::size_t>(width())));
    EXPECT_EQ(type, entries[i].type);
    EXPECT_EQ(ExtractByIndex(container, i), i == 2 ? Bytes("refreshed gate") : entries[i].data);
  }
}

TEST_P(ErfWriterTest, TellsWhetherTheFileChanges) {
  const ByteVector bytes = erftest::Encode(ModuleEntries(), Options());
  {
    ErfWriter writer(Write(bytes), WidthOf(width()));
    writer.ReplaceResource(4, ModuleEntries()[4].data);
    writer.ReplaceResource(3, {});
    EXPECT_FALSE(writer.changes_file()) << "the same bytes again";
    EXPECT_EQ(writer.WriteToMemory(), bytes);
  }
  ErfWriter writer(Write(bytes), WidthOf(width()));
  ByteVector one_byte_off = ModuleEntries()[4].data;
  one_byte_off.back() ^= 1;
  writer.ReplaceResource(4, one_byte_off);
  EXPECT_TRUE(writer.changes_file());
}

TEST_P(ErfWriterTest, FindsTheKeyThatTheResourceIndexKeeps) {
  std::vector<erftest::Entry> entries = ModuleEntries();
  entries.push_back({"harbour_gate", kGit, Bytes("a second gate git")});
  entries.push_back({"a_name_longer_than_sixteen", kGit, Bytes("long")});
  ErfWriter writer(Write(erftest::Encode(entries, Options())), WidthOf(width()));
  EXPECT_EQ(writer.resource_count(), entries.size());
  EXPECT_EQ(writer.FindResource(MakeResRef("harbour_gate"), kGit), 7u) << "the last of two";
  EXPECT_EQ(writer.FindResource(MakeResRef("harbour_gate"), kAre), 1u);
  EXPECT_EQ(writer.FindResource(MakeResRef("cellar"), kAre), std::nullopt);
  EXPECT_EQ(writer.FindResource(MakeResRef("old mill"), kGit), std::nullopt)
      << "names are compared as stored";
  const std::optional<std::size_t> long_name = writer.FindResource(
      MakeResRef(width() == 16 ? "a_name_longer_th" : "a_name_longer_than_sixteen"), kGit);
  EXPECT_EQ(long_name, 8u);
  EXPECT_THROW(writer.ReplaceResource(entries.size(), {}), std::out_of_range);
}

TEST_P(ErfWriterTest, RefusesDamagedTablesWithTheReadersMessages) {
  erftest::EncodeOptions options;
  options.name_width = width();
  const ByteVector good = erftest::Encode(ModuleEntries(), options);
  const std::size_t count = ModuleEntries().size();
  const int w = width();
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
    const char* failure;
  };
  const std::vector<Case> cases = {
      {"key list outside the file", 24, 0x7FFFFFF0u, "ReadFile( Key ) failed."},
      {"resource list outside the file", 28, static_cast<std::uint32_t>(good.size() - 4),
       "ReadFile( Entry ) failed."},
      {"ResourceID of another key", erftest::ResourceIdOffset(3, w), 5, "Key.ResourceID mismatch"},
      {"data past the end", erftest::ResourceEntryOffset(count, 6, w) + 4, 4001,
       "ERF entry exceeds file size"},
      {"offset and size wrap", erftest::ResourceEntryOffset(count, 4, w), 0xFFFFFFF0u,
       "Entry.OffsetToResource overflow"},
      {"strings past the end", 12, static_cast<std::uint32_t>(good.size()),
       "ERF localized strings exceed file size"},
      {"strings over the key list", 12, 50, "ERF tables overlap"},
      {"two resources share bytes", erftest::ResourceEntryOffset(count, 2, w),
       static_cast<std::uint32_t>(erftest::ResourceEntryOffset(count, count, w)),
       "ERF resources overlap"},
      {"data over the resource list", erftest::ResourceEntryOffset(count, 0, w),
       static_cast<std::uint32_t>(erftest::ResourceEntryOffset(count, 0, w)),
       "ERF resources overlap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ByteVector bytes = good;
    erftest::PutU32(&bytes, c.at, c.value);
    const std::string path = Write(bytes);
    EXPECT_EQ(FailureOf([&] { ErfWriter writer(path, WidthOf(width())); }), c.failure);
  }
  ByteVector no_room = erftest::Encode({}, options);
  erftest::PutU32(&no_room, 16, 100000);
  EXPECT_EQ(FailureOf([&] { ErfWriter writer(Write(no_room), WidthOf(width())); }),
            "ReadFile( Key ) failed.")
      << "more entries than fit";
  ByteVector one_key = erftest::Encode({{"m", kGit, Bytes("git")}}, options);
  erftest::PutU32(&one_key, 24, 140);
  EXPECT_EQ(FailureOf([&] { ErfWriter writer(Write(one_key), WidthOf(width())); }),
            "ERF tables overlap")
      << "key list over the header";
  EXPECT_EQ(FailureOf([&] { ErfWriter writer(temp_.Join("missing.mod"), ErfNameWidth::kLong32); }),
            "base: Failed to open ERF file.");
  EXPECT_EQ(FailureOf([&] { ErfWriter writer(Write(Bytes("MOD V1.1")), ErfNameWidth::kLong32); }),
            "ReadFile( Header ) failed.");
}

TEST_P(ErfWriterTest, WritesThroughAReplacementFileOverTheArchive) {
  const std::string path = Write(erftest::Encode(ModuleEntries(), Options()));
  std::vector<erftest::Entry> expected = ModuleEntries();
  expected[2].data = Bytes("the gate refreshed");
  {
    ErfWriter writer(path, WidthOf(width()));
    writer.ReplaceResource(2, expected[2].data);
    platform::ReplacementFile replacement;
    ASSERT_TRUE(replacement.Create(path)) << replacement.error();
    writer.WriteTo(replacement.file());
    ASSERT_TRUE(replacement.Flush()) << replacement.error();
    ASSERT_TRUE(replacement.Commit()) << replacement.error();
  }
  EXPECT_EQ(testfs::ReadFile(path), erftest::Encode(expected, Options()));
  EXPECT_EQ(testfs::ListNames(temp_.path()).size(), 1u) << "no temporary file is left";
}

TEST_P(ErfWriterTest, AFailedWriteNamesTheSystemsReason) {
  const std::string path = Write(erftest::Encode(ModuleEntries(), Options()));
  ErfWriter writer(path, WidthOf(width()));
  const platform::OsFile read_only = platform::OpenForRead(path);
  ASSERT_NE(read_only, platform::kInvalidFile);
  const std::string failure = FailureOf([&] { writer.WriteTo(read_only); });
  platform::CloseFile(read_only);
  EXPECT_EQ(failure.rfind("Failed to write ERF file: ", 0), 0u) << failure;
  EXPECT_EQ(testfs::ReadFile(path), erftest::Encode(ModuleEntries(), Options()));
}

}  // namespace

}  // namespace kestrane
