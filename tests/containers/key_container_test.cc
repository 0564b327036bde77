#include "containers/key_container.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/common/special_files.h"
#include "support/common/temp_dir.h"
#include "support/containers/bif_encoder.h"
#include "support/containers/container_reads.h"
#include "support/containers/key_encoder.h"

namespace kestrane {

namespace {

using containertest::Bytes;
using containertest::ExtractByIndex;
using containertest::FailureOf;
using containertest::PatternBytes;
using keytest::ResId;

constexpr ResType k2da = 2017;
constexpr ResType kUtc = 2027;
constexpr ResType kTga = 3;

// Zero padding makes this comparable with names returned by the container. It keeps up to 32
// bytes, so a test can pass more than the 16 that a KEY lookup compares.
ResRef Name(const std::string& text) {
  ResRef name{};
  std::memcpy(name.ref_str, text.data(), std::min<std::size_t>(text.size(), 32));
  return name;
}

// An installation directory with BIF files laid out as the game ships them,
// in letter cases that differ from what the KEY file says.
class KeyContainerTest : public testing::Test {
 protected:
  // Many tests rely on these counts: BIF 0 has resources 0 and 1, and BIF 1 has 0 to 2, of which 1
  // is empty. Changing them moves the limits used in the out-of-range cases.
  void SetUp() override {
    WriteBif("Data/2DA.bif", {{k2da, Bytes("2da zero")}, {k2da, Bytes("2da one")}});
    WriteBif("Data/Models.BIF", {{kUtc, PatternBytes(250000, 7)}, {kTga, {}}, {kUtc, Bytes("m2")}});
  }
  void WriteBif(const std::string& relative, const std::vector<biftest::Resource>& resources) {
    testfs::WriteFile(temp_.Join("install/" + relative), biftest::Encode(resources));
  }
  std::string install() const { return temp_.Join("install"); }
  // The counter gives every index its own file, so a container that is still alive keeps its KEY
  // path to itself.
  std::string WriteKey(const std::vector<std::uint8_t>& bytes) {
    const std::string path = temp_.Join("install/chitin" + std::to_string(++files_) + ".key");
    testfs::WriteFile(path, bytes);
    return path;
  }
  // Returns "(no error)" when the container can be built; it is destroyed again before the text is
  // compared.
  std::string CreationFailure(const std::vector<std::uint8_t>& bytes) {
    const std::string path = WriteKey(bytes);
    return FailureOf([&] { KeyContainer container(path, install()); });
  }
  // Lower case and backslashes differ on purpose from the paths SetUp writes, so every test that
  // uses this list also depends on the lookup ignoring case and accepting both separators.
  std::vector<keytest::Bif> Bifs() const { return {{"data\\2da.bif"}, {"data\\models.bif"}}; }

  TempDir temp_;
  int files_ = 0;
};

TEST_F(KeyContainerTest, ListsKeysAndReadsThroughTheirBifFiles) {
  const std::vector<keytest::Key> keys = {
      {"appearance", k2da, ResId(0, 1)},
      {"c_dragon", kUtc, ResId(1, 0)},
      {"portrait", kTga, ResId(1, 1)},
      {"classes", k2da, ResId(0, 0)},
  };
  KeyContainer container(WriteKey(keytest::Encode(Bifs(), keys)), install());
  ASSERT_EQ(container.GetEncapsulatedFileCount(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(keys[i].name);
    ResRef name;
    std::memset(name.ref_str, 'x', sizeof(name.ref_str));
    ResType type = 0;
    ASSERT_TRUE(container.GetEncapsulatedFileEntry(i, &name, &type));
    EXPECT_EQ(name, Name(keys[i].name));
    EXPECT_EQ(type, keys[i].type);
    EXPECT_EQ(container.OpenEncapsulatedFileByIndex(i), i + 1);
    EXPECT_EQ(container.GetEncapsulatedFileType(i + 1), keys[i].type);
  }
  EXPECT_EQ(ExtractByIndex(container, 0), Bytes("2da one"));
  EXPECT_EQ(ExtractByIndex(container, 1), PatternBytes(250000, 7));
  EXPECT_EQ(ExtractByIndex(container, 3), Bytes("2da zero"));
  EXPECT_EQ(container.GetEncapsulatedFileSize(3), 0u);  // an empty resource
  std::uint8_t buffer[16];
  std::uint32_t read = 5;
  EXPECT_FALSE(container.ReadEncapsulatedFile(3, 0, sizeof(buffer), &read, buffer));
  EXPECT_EQ(read, 0u);
  EXPECT_FALSE(container.ReadEncapsulatedFile(5, 0, sizeof(buffer), &read, buffer));
  EXPECT_EQ(container.GetEncapsulatedFileSize(5), 0u);
  EXPECT_EQ(container.GetEncapsulatedFileType(5), kInvalidResType);
  EXPECT_EQ(container.OpenEncapsulatedFileByIndex(4), 0u);
  ResRef name{};
  ResType type = 0;
  EXPECT_FALSE(container.GetEncapsulatedFileEntry(4, &name, &type));
}

TEST_F(KeyContainerTest, OpensByTheFirstSixteenBytesOfTheName) {
  // The third key repeats the name and type of the first. Lookup returns handle 1, so handle 3 can
  // only be reached by index.
  KeyContainer container(WriteKey(keytest::Encode(Bifs(), {{"classes", k2da, ResId(0, 0)},
                                                           {"sixteen_chars_ab", k2da, ResId(0, 1)},
                                                           {"classes", k2da, ResId(0, 1)},
                                                           {"classes", kUtc, ResId(1, 2)}})),
                         install());
  // "sixteen_chars_abcdef" is cut to "sixteen_chars_ab" and finds handle 2, while the 15-character
  // "sixteen_chars_a" is compared with its padding zero and finds nothing. "Classes" shows that
  // letter case counts for resource names, unlike for BIF paths.
  const struct {
    std::string name;
    ResType type;
    FileHandle handle;
  } cases[] = {{"classes", k2da, 1}, {"sixteen_chars_abcdef", k2da, 2},
               {"classes", kUtc, 4}, {"Classes", k2da, 0},
               {"classes", kTga, 0}, {"sixteen_chars_a", k2da, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(container.OpenEncapsulatedFile(Name(c.name), c.type), c.handle) << c.name;
  }
  EXPECT_TRUE(container.CloseEncapsulatedFile(1));
  EXPECT_FALSE(container.CloseEncapsulatedFile(0));
}

TEST_F(KeyContainerTest, ResIdSplitsIntoBifAndResource) {
  // Four BIFs: ResID 3<<20 | 5 is resource 5 of the fourth.
  std::vector<biftest::Resource> resources(6, {k2da, Bytes("filler")});
  // The other five resources hold "filler", so a wrong resource position shows up in the extracted
  // bytes.
  resources[5].data = Bytes("the one");
  WriteBif("Data/third.bif", {{k2da, Bytes("t")}});
  WriteBif("Data/Fourth.bif", resources);
  std::vector<keytest::Bif> bifs = Bifs();
  bifs.push_back({"data\\third.bif"});
  bifs.push_back({"data\\fourth.bif"});
  KeyContainer container(WriteKey(keytest::Encode(bifs, {{"wanted", k2da, ResId(3, 5)}})),
                         install());
  EXPECT_EQ(ExtractByIndex(container, 0), Bytes("the one"));
}

TEST_F(KeyContainerTest, NoKeysStillOpensEveryBif) {
  // The empty key table lies at the very end of the file.
  std::vector<std::uint8_t> bytes = keytest::Encode(Bifs(), {});
  // Guards the premise of the test: the key table offset at byte 20 equals the file size, which
  // must be accepted as a place to seek to.
  ASSERT_EQ(biftest::GetU32(bytes, 20), bytes.size());
  KeyContainer container(WriteKey(bytes), install());
  EXPECT_EQ(container.GetEncapsulatedFileCount(), 0u);
  // The KEY bytes stay the same, so the header failure below comes from this BIF. No key refers to
  // it, which shows that BIFs are read when the container is created.
  testfs::WriteFile(temp_.Join("install/Data/Models.BIF"), std::string("junk"));
  EXPECT_EQ(CreationFailure(bytes), "ReadFile( Header ) failed.");
}

TEST_F(KeyContainerTest, EmptyKeyWithBothTablesAtTheEndOpens) {
  const std::vector<std::uint8_t> bytes = keytest::Encode({}, {});
  ASSERT_EQ(bytes.size(), keytest::kHeaderSize);
  ASSERT_EQ(biftest::GetU32(bytes, 16), bytes.size());
  KeyContainer container(WriteKey(bytes), install());
  EXPECT_EQ(container.GetEncapsulatedFileCount(), 0u);
  // One byte further is still refused.
  std::vector<std::uint8_t> past = bytes;
  // An offset equal to the file size is allowed and the next one is not, even though there are no
  // keys to read there.
  biftest::PutU32(&past, 20, static_cast<std::uint32_t>(bytes.size() + 1));
  EXPECT_EQ(CreationFailure(past), "SeekOffset( OffsetToKeyTable ) failed.");
}

TEST_F(KeyContainerTest, FilenameSizeUpTo1023Bytes) {
  // A 1,022-character path plus its zero: 1,023 bytes.
  std::string nested;
  while (nested.size() < 1022 - 6) nested += "d" + std::to_string(nested.size() % 10) + "/";
  // The loop adds three characters at a time and stops at 1,017, so this cut to 1,016 removes the
  // last slash. With the six characters of "/x.bif" the path has 1,022.
  nested.resize(1022 - 6);
  // Keeps the directory part from ending in a slash if the lengths above change; the path would
  // then contain "//".
  if (nested.back() == '/') nested.back() = 'x';
  const std::string relative = nested + "/x.bif";
  ASSERT_EQ(relative.size(), 1022u);
  WriteBif(relative, {{k2da, Bytes("deep")}});
  std::vector<keytest::Bif> bifs = {{relative}};
  KeyContainer container(WriteKey(keytest::Encode(bifs, {{"deep", k2da, ResId(0, 0)}})), install());
  EXPECT_EQ(ExtractByIndex(container, 0), Bytes("deep"));
  // 1,024 is the first size refused; the 1,023 bytes used above are the largest accepted.
  bifs[0].filename_size = 1024;
  std::vector<std::uint8_t> bytes = keytest::Encode(bifs, {});
  // The spare bytes ensure that 1,024 name bytes could be read, so only the size limit can cause
  // the failure.
  bytes.resize(bytes.size() + 8, 0);
  EXPECT_EQ(CreationFailure(bytes), "Bif.FilenameSize is too long");
}

TEST_F(KeyContainerTest, RejectsDamagedIndexesWithTheirMessages) {
  using Patch = std::function<void(std::vector<keytest::Bif>*, std::vector<keytest::Key>*)>;
  const std::string drives_message =
      "KEY file specifies a BIF file that is not present in the game installation directory; "
      "this is unsupported.";
  // The explicit length 4 in the file type case keeps its zero byte, and the check must cover it.
  // Of the drives values tried, 2 is refused while 0 and 3 pass.
  const struct {
    const char* label;
    Patch patch;
    keytest::EncodeOptions options;
    std::string failure;
  } cases[] = {
      {"intact", [](auto*, auto*) {}, {}, "(no error)"},
      {"type with a zero byte",
       [](auto*, auto*) {},
       {std::string("KEY\0", 4), "V1  "},
       "Header.FileType is not KEY (illegal KEY file)"},
      {"other version",
       [](auto*, auto*) {},
       {"KEY ", "V1.1"},
       "Header.FileVersion is not V1 (illegal KEY file)"},
      {"drives 2", [](auto* b, auto*) { (*b)[1].drives = 2; }, {}, drives_message},
      {"drives 0", [](auto* b, auto*) { (*b)[1].drives = 0; }, {}, "(no error)"},
      {"drives 3", [](auto* b, auto*) { (*b)[1].drives = 3; }, {}, "(no error)"},
      {"BIF index out of range",
       [](auto*, auto* k) {
         // The fixture has BIFs 0 and 1, so 2 equals the count and is the first index refused.
         k->push_back({"x", k2da, ResId(2, 0)});
       },
       {},
       "Key.ResID specifies an out of range BIF file"},
      {"BIF 3 of three",
       [](auto* b, auto* k) {
         // With a third BIF added index 2 becomes valid, and 3 is now the first one out of range.
         b->push_back({"data\\2da.bif"});
         k->push_back({"x", k2da, ResId(3, 5)});
       },
       {},
       "Key.ResID specifies an out of range BIF file"},
      {"resource out of range",
       [](auto*, auto* k) {
         // BIF 0 exists but has only resources 0 and 1, so this passes the BIF check and fails on
         // the resource.
         k->push_back({"x", k2da, ResId(0, 2)});
       },
       {},
       "Key.ResID specifies an out of range BIF resource ID"},
      {"missing BIF",
       [](auto* b, auto*) { (*b)[0].filename = "data\\absent.bif"; },
       {},
       "base: Failed to open BIF file."},
      {"BIF name of zeros",
       [](auto* b, auto*) { (*b)[0].filename = ""; },
       {},
       "base: Failed to open BIF file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<keytest::Bif> bifs = Bifs();
    // Both keys name the last resource of their BIF, so the intact case also covers the highest
    // valid positions.
    std::vector<keytest::Key> keys = {{"classes", k2da, ResId(0, 1)}, {"m", kUtc, ResId(1, 2)}};
    c.patch(&bifs, &keys);
    EXPECT_EQ(CreationFailure(keytest::Encode(bifs, keys, c.options)), c.failure);
  }
}

TEST_F(KeyContainerTest, TablesBeyondTheFileFailOnTheirFirstRead) {
  const std::vector<std::uint8_t> good = keytest::Encode(Bifs(), {{"classes", k2da, ResId(0, 1)}});
  using Patch = std::function<void(std::vector<std::uint8_t>*)>;
  // Bytes 8 and 12 hold the BIF and key counts, 16 and 20 the offsets of their tables. A huge BIF
  // count makes the reader take the bytes after the real entries for more entries, until one has
  // too long a name size. Name size 1000 is within the 1,023 limit, so that case gets as far as
  // reading the name and runs out of file.
  const struct {
    const char* label;
    Patch patch;
    const char* failure;
  } cases[] = {
      {"short header", [](auto* b) { b->resize(63); }, "ReadFile( Header ) failed."},
      {"empty file", [](auto* b) { b->clear(); }, "ReadFile( Header ) failed."},
      {"BIF count the file cannot hold, stopped by a name size",
       [](auto* b) { biftest::PutU32(b, 8, 0xFFFFFFFF); }, "Bif.FilenameSize is too long"},
      {"key count the file cannot hold", [](auto* b) { biftest::PutU32(b, 12, 0xFFFFFFFF); },
       "ReadFile( Key ) failed."},
      {"file table beyond the file", [](auto* b) { biftest::PutU32(b, 16, 0x7FFFFFFF); },
       "SeekOffset( OffsetToFileTable ) failed."},
      {"key table beyond the file", [](auto* b) { biftest::PutU32(b, 20, 0x7FFFFFFF); },
       "SeekOffset( OffsetToKeyTable ) failed."},
      {"name beyond the file",
       [](auto* b) { biftest::PutU32(b, keytest::BifEntryOffset(0) + 4, 0x7FFFFFFF); },
       "SeekOffset( Bif.FilenameOffset ) failed."},
      {"name running past the end",
       [](auto* b) { biftest::PutU16(b, keytest::BifEntryOffset(1) + 8, 1000); },
       "ReadFile( Read Bif Filename ) failed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::uint8_t> bytes = good;
    c.patch(&bytes);
    EXPECT_EQ(CreationFailure(bytes), c.failure);
  }
}

TEST_F(KeyContainerTest, BifCountBeyondTheFileFailsAtTheFirstMissingEntry) {
  // The name first, then copies of one valid entry, then less than an entry.
  const std::string name = "data\\2da.bif";
  std::vector<std::uint8_t> bytes = keytest::Encode({}, {});
  bytes.insert(bytes.end(), name.begin(), name.end());
  bytes.push_back(0);
  // The entry table starts right after the name and its zero, so the name lies at kHeaderSize,
  // where every entry points.
  const std::size_t table = bytes.size();
  // Forty whole entries and five bytes: the 41st read comes up short, long before the count of
  // 0xFFFFFFFF is reached.
  bytes.resize(table + 40 * keytest::kBifEntrySize + 5, 0);
  for (std::size_t i = 0; i < 40; ++i) {
    biftest::PutU32(&bytes, table + i * keytest::kBifEntrySize + 4, keytest::kHeaderSize);
    biftest::PutU16(&bytes, table + i * keytest::kBifEntrySize + 8,
                    static_cast<std::uint16_t>(name.size() + 1));
  }
  biftest::PutU32(&bytes, 8, 0xFFFFFFFF);
  biftest::PutU32(&bytes, 16, static_cast<std::uint32_t>(table));
  EXPECT_EQ(CreationFailure(bytes), "ReadFile( Bif ) failed.");
}

TEST_F(KeyContainerTest, BifNamesThatLeaveTheInstallationAreRefused) {
  const std::string not_installed =
      "KEY file specifies a BIF file that is not present in the game installation directory; "
      "this is unsupported.";
  // Some of these lead back to a BIF that exists, such as "..\install\data\2da.bif" and the
  // absolute path. They are refused all the same, so the form of the name decides and not where it
  // ends up.
  for (const std::string& name :
       {std::string("..\\..\\..\\etc\\passwd"), std::string("..\\install\\data\\2da.bif"),
        std::string("data\\..\\..\\install\\data\\2da.bif"), std::string("...\\data\\2da.bif"),
        std::string("\\etc\\passwd"), std::string("C:\\data\\2da.bif"),
        install() + "/Data/2DA.bif"}) {
    SCOPED_TRACE(name);
    // The first BIF is valid, so the refusal must come from the second name.
    EXPECT_EQ(CreationFailure(keytest::Encode({{"data\\2da.bif"}, {name}}, {})), not_installed);
  }
  // Inside the installation only regular files are BIFs; nothing waits.
  for (const testfs::SpecialFile& special :
       testfs::MakeSpecialFiles(temp_, "install/Data/special.bif")) {
    SCOPED_TRACE(special.kind);
    // The trailing slash keeps a sibling whose name merely starts with "install" from counting as
    // inside.
    const std::string prefix = install() + "/";
    const bool inside = special.path.compare(0, prefix.size(), prefix) == 0;
    // A special file inside is named relative to the installation and gets as far as the open,
    // which fails. One outside keeps its full path and is refused for its name.
    const std::string name = inside ? special.path.substr(prefix.size()) : special.path;
    EXPECT_EQ(CreationFailure(keytest::Encode({{name}}, {})),
              inside ? "base: Failed to open BIF file." : not_installed);
  }
}

TEST_F(KeyContainerTest, EntriesNamingOneBifShareItsContainer) {
  // A small KEY whose entries all name one large BIF, in several spellings:
  // indexed once per entry it took gigabytes.
  constexpr std::size_t kEntries = 20000;
  constexpr std::uint32_t kResources = 16000;
  std::vector<biftest::Resource> resources(kResources, biftest::Resource{k2da, {}});
  // Only the last resource, 15,999, has data, so reading "last" proves that the high resource
  // position was kept.
  resources.back().data = Bytes("last");
  WriteBif("Data/Big.bif", resources);
  const std::string spellings[] = {"data\\big.bif", "Data/Big.bif", "DATA\\BIG.BIF",
                                   ".\\data\\\\big.bif"};
  // Entry 1 names another BIF; the others are the large one, up to the
  // last entry a ResID can address (4095) and beyond.
  std::vector<keytest::Bif> bifs;
  // Entry 4095 gets spelling 3 (4095 % 4), with its leading ".\" and doubled separator, and entry
  // 0 gets spelling 0. Both must reach the same container.
  for (std::size_t i = 0; i < kEntries; ++i) bifs.push_back({spellings[i % 4]});
  bifs[1] = {"data\\2da.bif"};
  const int before = containertest::OpenFileCount();
  KeyContainer container(
      WriteKey(keytest::Encode(bifs, {{"last", k2da, ResId(4095, kResources - 1)},
                                      {"first", k2da, ResId(0, kResources - 1)},
                                      {"other", k2da, ResId(1, 1)}})),
      install());
  if (before >= 0) {
    // 20,000 entries name two distinct BIFs, so just two files stay open; the KEY itself is closed
    // by then.
    EXPECT_EQ(containertest::OpenFileCount(), before + 2);
  }
  EXPECT_EQ(ExtractByIndex(container, 0), Bytes("last"));
  EXPECT_EQ(ExtractByIndex(container, 1), Bytes("last"));
  EXPECT_EQ(ExtractByIndex(container, 2), Bytes("2da one"));
}

TEST_F(KeyContainerTest, FailedCreationClosesTheKeyAndEveryBif) {
  // A negative count means that open files cannot be counted on this platform.
  const int before = containertest::OpenFileCount();
  if (before < 0) GTEST_SKIP() << "open files cannot be counted here";
  EXPECT_EQ(FailureOf([&] { KeyContainer c(temp_.Join("absent.key"), install()); }),
            "base: Failed to open KEY file.");
  // Both BIFs open before the bad key stops the creation.
  EXPECT_EQ(CreationFailure(keytest::Encode(Bifs(), {{"x", k2da, ResId(7, 0)}})),
            "Key.ResID specifies an out of range BIF file");
  // Neither the KEY nor the two BIFs opened before the failure may stay open.
  EXPECT_EQ(containertest::OpenFileCount(), before);
  {
    KeyContainer container(WriteKey(keytest::Encode(Bifs(), {{"x", k2da, ResId(1, 0)}})),
                           install());
    EXPECT_EQ(containertest::OpenFileCount(), before + 2);  // the BIFs, not the KEY
  }
  // Leaving the block destroys the container, which must close its BIFs too.
  EXPECT_EQ(containertest::OpenFileCount(), before);
}

}  // namespace

}  // namespace kestrane
