#include "gff/gff_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/exception.h"
#include "gff/gff_writer.h"
#include "support/common/failure_of.h"
#include "support/common/special_files.h"
#include "support/common/temp_dir.h"
#include "support/common/test_system.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {

namespace {

using gfftest::Struct;

// A talk table with fixed answers.
class StubResolver : public StrRefResolver {
 public:
  // The throw comes before the lookup, so with throw_on_call set even a known reference throws. An
  // unknown reference answers false and leaves the text as it was, which makes a getter fall back
  // to the substrings in the file.
  bool ResolveStrRef(std::uint32_t str_ref, std::string* text) override {
    ++calls;
    if (throw_on_call) throw std::runtime_error("talk table broke");
    auto found = strings.find(str_ref);
    if (found == strings.end()) return false;
    *text = found->second;
    return true;
  }
  std::map<std::uint32_t, std::string> strings;
  bool throw_on_call = false;
  int calls = 0;
};

// Fixture that owns the files, the talk table and the one open reader of a test.
class GffReaderTest : public ::testing::Test {
 protected:
  // The counter gives each written file a path of its own, so a file that an earlier reader still
  // has mapped is not overwritten by the next one.
  std::string Write(const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir_.Join("file" + std::to_string(++count_) + ".gff");
    gfftest::WriteFile(path, bytes);
    return path;
  }
  // The reference points into reader_, and a second call destroys the reader of the first. A test
  // that opens several files has to finish its reads of one before it opens the next.
  GffReader& Open(const Struct& root, const gfftest::EncodeOptions& options = {}) {
    reader_.emplace(Write(gfftest::Encode(root, options)), &resolver_);
    return *reader_;
  }
  // For bytes that a test has damaged by hand after encoding them; it replaces reader_ just as
  // Open does.
  GffReader& OpenBytes(const std::vector<std::uint8_t>& bytes) {
    reader_.emplace(Write(bytes), &resolver_);
    return *reader_;
  }
  // Returns the message of a failed open, or "(opened)". Only std::runtime_error is caught: a file
  // that cannot be opened at all throws a BaseException of another kind, which would leave this
  // method and fail the test.
  std::string OpenError(const std::vector<std::uint8_t>& bytes) {
    try {
      GffReader reader(Write(bytes), &resolver_);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "(opened)";
  }

  // The order of these members matters. They are destroyed from the last to the first, so the
  // reader goes before the resolver it points to and before the directory its file lies in.
  TempDir dir_;
  int count_ = 0;
  StubResolver resolver_;
  std::optional<GffReader> reader_;
};

Struct RootOf(std::vector<gfftest::Field> fields) {
  Struct root;
  root.fields = std::move(fields);
  return root;
}

Struct TypedStruct(std::uint32_t type, std::vector<gfftest::Field> fields) {
  Struct s;
  s.type = type;
  s.fields = std::move(fields);
  return s;
}

// ---------------------------------------------------------------------------
// Opening and header validation

enum Word {
  // The fourteen 32-bit words of the header in file order, 56 bytes in all. From kStructOffset on
  // they come in pairs, the offset of a block right before its count, and the header tests rely on
  // this when they reach an offset as the count's word minus one.
  kFileType,
  kFileVersion,
  kStructOffset,
  kStructCount,
  kFieldOffset,
  kFieldCount,
  kLabelOffset,
  kLabelCount,
  kFieldDataOffset,
  kFieldDataCount,
  kFieldIndiciesOffset,
  kFieldIndiciesCount,
  kListIndiciesOffset,
  kListIndiciesCount
};

TEST_F(GffReaderTest, HeaderValidationMessages) {
  // Every block is non-empty, so each can be pushed one byte past the end.
  Struct child = TypedStruct(3, {gfftest::Byte("X", 1), gfftest::Byte("Y", 2)});
  // The fields are chosen to fill the blocks: the string needs field data, the list needs list
  // indices, and both structs have two fields because a struct with one field puts nothing into
  // the field indices.
  const Struct root = RootOf({gfftest::ExoString("Name", "abc"), gfftest::ListField("L", {child})});
  // Each block in turn ends at the end of the file.
  for (gfftest::Block last :
       {gfftest::Block::kStructs, gfftest::Block::kFields, gfftest::Block::kLabels,
        gfftest::Block::kFieldData, gfftest::Block::kFieldIndices, gfftest::Block::kListIndices}) {
    gfftest::EncodeOptions options;
    // Moving the block to the end of the order leaves no bytes after it. Anywhere else one more
    // record would reach into the next block, still inside the file, and the size check would have
    // nothing to refuse.
    std::erase(options.order, last);
    options.order.push_back(last);
    const std::vector<std::uint8_t> good = gfftest::Encode(root, options);
    EXPECT_EQ(OpenError(good), "(opened)");

    struct Case {
      gfftest::Block block;
      int word;
      const char* message;
    };
    const Case cases[] = {
        {gfftest::Block::kStructs, kStructCount, "Struct accounting is incorrect."},
        {gfftest::Block::kFields, kFieldCount, "Field accounting is incorrect."},
        {gfftest::Block::kLabels, kLabelCount, "Label accounting is incorrect."},
        {gfftest::Block::kFieldData, kFieldDataCount, "Field data accounting is incorrect."},
        {gfftest::Block::kFieldIndices, kFieldIndiciesCount,
         "Field indicies accounting is incorrect."},
        {gfftest::Block::kListIndices, kListIndiciesCount,
         "List indicies accounting is incorrect."},
    };
    for (const Case& c : cases) {
      // Only the block that ends the file can be pushed out of it by one, so the cases of the
      // other five blocks wait for their own turn of the outer loop.
      if (c.block != last) continue;
      std::vector<std::uint8_t> bad = good;
      auto header = gfftest::ReadHeader(bad);
      // For the field indices, one more byte also breaks the rule that their size is a multiple of
      // four. The message expected is still the accounting one, so the check against the file size
      // has to come before the multiple check.
      header[c.word] += 1;  // one more record or byte than the file holds
      gfftest::WriteHeader(&bad, header);
      EXPECT_EQ(OpenError(bad), c.message);
      // An offset alone pushing the block out is caught the same way.
      bad = good;
      header = gfftest::ReadHeader(bad);
      header[c.word - 1] += 1;
      gfftest::WriteHeader(&bad, header);
      EXPECT_EQ(OpenError(bad), c.message);
    }
  }
}

// Most cases break two things at once, and the message tells which check ran first. A reader whose
// checks were reordered would still refuse these files but with another text.
TEST_F(GffReaderTest, HeaderChecksRunInOrder) {
  const std::vector<std::uint8_t> good = gfftest::Encode(
      RootOf({gfftest::Byte("A", 1), gfftest::Byte("B", 1), gfftest::ListField("L", {})}));
  // The count is in bytes: three root fields take three 4-byte indices, which makes 12. Taking 2
  // away gives 10, which still fits in the file but is no multiple of four.
  const std::uint32_t field_indices = gfftest::ReadHeader(good)[kFieldIndiciesCount];
  struct Case {
    std::vector<std::pair<int, std::uint32_t>> words;
    const char* message;
  };
  // Read down the rows, the order is version, struct accounting, field accounting, the multiple
  // check on the field indices, list accounting, and last the lookup of the root struct. With a
  // struct count of 0 the block sizes are fine, so the failure comes only when struct 0 is
  // fetched.
  const Case cases[] = {
      {{{kFileVersion, gfftest::ReadHeader(good)[kFileVersion] + 1}, {kStructCount, 1000}},
       "Unrecognized GFF version."},
      {{{kStructCount, 1000}, {kFieldCount, 1000}}, "Struct accounting is incorrect."},
      {{{kFieldIndiciesCount, field_indices - 2}, {kListIndiciesCount, 1000}},
       "Field indicies array is not a multiple of FIELD_INDEX."},
      {{{kListIndiciesCount, 1000}, {kStructCount, 0}}, "List indicies accounting is incorrect."},
      {{{kStructCount, 0}}, "Illegal struct index."},
      // 64-bit sums: a huge count cannot wrap into the file.
      {{{kFieldOffset, 0xFFFFFFF0u}, {kFieldCount, 0x15555556u}}, "Field accounting is incorrect."},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bad = good;
    auto header = gfftest::ReadHeader(bad);
    for (auto [word, value] : c.words) header[word] = value;
    gfftest::WriteHeader(&bad, header);
    EXPECT_EQ(OpenError(bad), c.message);
  }
}

TEST_F(GffReaderTest, VersionIsCheckedAndFileTypeIsNot) {
  gfftest::EncodeOptions options;
  options.file_type = "XYZ!";
  EXPECT_EQ(OpenError(gfftest::Encode(RootOf({}), options)), "(opened)");
  for (const char* version : {"V3.3", "v3.2", "V1.0", ""}) {
    options.file_version = version;
    EXPECT_EQ(OpenError(gfftest::Encode(RootOf({}), options)), "Unrecognized GFF version.");
  }
}

TEST_F(GffReaderTest, RootMustHaveRootType) {
  gfftest::EncodeOptions options;
  // This option makes the encoder write the root's type as it is set here, so a root of type 0 can
  // get into a file.
  options.keep_root_type = true;
  Struct root = RootOf({});
  root.type = 0;
  EXPECT_EQ(OpenError(gfftest::Encode(root, options)), "Unexpected root structure type.");
  root.type = 0xFFFFFFFF;
  EXPECT_EQ(OpenError(gfftest::Encode(root, options)), "(opened)");
}

TEST_F(GffReaderTest, ShortFileFailsWithTheReadMessage) {
  std::vector<std::uint8_t> bytes = gfftest::Encode(RootOf({}));
  // One byte less than the 56 of the header. The empty file below fails with the same text, so a
  // partial header and no header at all are one case for a mapped file.
  bytes.resize(55);
  EXPECT_EQ(OpenError(bytes), "ReadFile( &m_Header ) failed.");
  EXPECT_EQ(OpenError({}), "ReadFile( &m_Header ) failed.");
}

TEST_F(GffReaderTest, MissingFileIsTheBaseKind) {
  // Handlers are tried in order, so the runtime_error one must stand first. If the exception were
  // of both kinds it would land there and fail the test, which is how the kind is checked and not
  // just the message.
  try {
    GffReader reader(dir_.Join("absent.gff"), nullptr);
    FAIL() << "opened";
  } catch (const std::runtime_error&) {
    FAIL() << "a missing file is not a runtime error";
  } catch (const BaseException& e) {
    EXPECT_STREQ(e.what(), "Failed to open GFF file.");
  }
  EXPECT_THROW(GffReader(dir_.path(), nullptr), BaseException);  // a directory
  for (const testfs::SpecialFile& special : testfs::MakeSpecialFiles(dir_, "area.git")) {
    SCOPED_TRACE(special.kind);
    EXPECT_EQ(FailureOf([&] { GffReader reader(special.path, nullptr); }),
              "base: Failed to open GFF file.");
  }
}

// A file read whole into memory opens, fails and answers as the mapped one.
TEST_F(GffReaderTest, FileReadWholeBehavesAsTheMappedFile) {
  const std::vector<std::uint8_t> good = gfftest::Encode(RootOf(
      {gfftest::ExoString("Name", "abc"), gfftest::Byte("B", 7), gfftest::ListField("L", {})}));
  std::vector<std::uint8_t> short_file = good;
  short_file.resize(55);
  std::vector<std::uint8_t> bad_version = good;
  bad_version[3] = '3';
  std::vector<std::uint8_t> too_many_structs = good;
  auto header = gfftest::ReadHeader(too_many_structs);
  header[kStructCount] = 1000;
  gfftest::WriteHeader(&too_many_structs, header);
  // The two paths that cannot be opened come first, and the written files follow in the order of
  // the loop. The sound file is therefore paths[2], which the code after the comparison relies on.
  std::vector<std::string> paths = {dir_.Join("absent.gff"), dir_.path()};
  for (const std::vector<std::uint8_t>& bytes :
       {good, std::vector<std::uint8_t>{}, short_file, bad_version, too_many_structs}) {
    paths.push_back(Write(bytes));
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // The mapped open sets the expected text, so this test holds no messages of its own and checks
    // that both ways of opening agree, success included.
    const std::string mapped = FailureOf([&] { GffReader reader(path, nullptr); });
    EXPECT_EQ(FailureOf([&] { GffReader reader(path, nullptr, GffReader::kReadWhole); }), mapped);
  }
  GffReader whole(paths[2], nullptr, GffReader::kReadWhole);
  std::string name;
  EXPECT_TRUE(whole.GetRootStruct().GetCExoString("Name", &name));
  EXPECT_EQ(name, "abc");
  EXPECT_EQ(whole.ReadAllBytes(), good);
  // The file is not held open: it can be replaced while the reader lives.
  gfftest::WriteFile(paths[2], bad_version);
  EXPECT_TRUE(whole.GetRootStruct().GetCExoString("Name", &name));
}

TEST_F(GffReaderTest, OpenKeepsHeaderAndRoot) {
  gfftest::EncodeOptions options;
  options.file_type = "GIT ";
  GffReader& reader = Open(RootOf({gfftest::Byte("A", 1), gfftest::Byte("B", 2)}), options);
  EXPECT_EQ(reader.GetHeader().file_type, GffFourCC("GIT "));
  EXPECT_EQ(reader.GetRootStruct().GetType(), 0xFFFFFFFFu);
  EXPECT_EQ(reader.GetRootStruct().GetFieldCount(), 2u);
  EXPECT_EQ(reader.preferred_language, 0u);
}

// ---------------------------------------------------------------------------
// Label search

TEST_F(GffReaderTest, LabelSearch) {
  // Two fields share a label to show which one is found, and one label fills its 16 bytes with no
  // zero after it, so its end has to come from the size of the label and not from a terminator.
  Struct root = RootOf({gfftest::ExoString("Tag", "first"), gfftest::ExoString("Tag", "second"),
                        gfftest::ExoString("ABCDEFGHIJKLMNOP", "sixteen"),
                        gfftest::ExoString("Short", "short")});
  GffReader& reader = Open(root);
  const GffReaderStruct& s = reader.GetRootStruct();
  std::string text;
  EXPECT_TRUE(s.GetCExoString("Tag", &text));
  EXPECT_EQ(text, "first");                     // the first match wins
  EXPECT_FALSE(s.GetCExoString("tag", &text));  // case-sensitive
  EXPECT_FALSE(s.GetCExoString("Ta", &text));
  EXPECT_FALSE(s.GetCExoString("Shorter", &text));
  EXPECT_TRUE(s.GetCExoString("ABCDEFGHIJKLMNOPQRST", &text));  // cut to 16
  EXPECT_EQ(text, "sixteen");
  // Fifteen characters of a sixteen-character label are no match, just as "Ta" does not find
  // "Tag": a query has to equal the whole label and not its beginning.
  EXPECT_FALSE(s.GetCExoString("ABCDEFGHIJKLMNO", &text));
  std::string name;
  EXPECT_TRUE(s.GetFieldName(2, &name));
  EXPECT_EQ(name, "ABCDEFGHIJKLMNOP");  // a 16-character label reads back whole
}

TEST_F(GffReaderTest, OneFieldStructNeedsNoFieldIndices) {
  // The field indices block is empty and lies at the very end of the file:
  // any read of it would fail.
  GffReader& reader = Open(RootOf({gfftest::ExoString("Only", "one")}));
  ASSERT_EQ(reader.GetHeader().field_indices_count, 0u);
  std::string text;
  EXPECT_TRUE(reader.GetRootStruct().GetCExoString("Only", &text));
  EXPECT_EQ(text, "one");
  EXPECT_FALSE(reader.GetRootStruct().GetCExoString("Other", &text));
}

TEST_F(GffReaderTest, EmptyStructHasNoMatch) {
  GffReader& reader = Open(RootOf({}));
  std::uint32_t type = 99;
  // An empty name must not match in a struct without fields either, and the preset 99 shows that
  // the output is not written.
  EXPECT_FALSE(reader.GetRootStruct().GetFieldTypeByName("", &type));
  EXPECT_FALSE(reader.GetRootStruct().GetFieldTypeByName("A", &type));
  EXPECT_EQ(type, 99u);
}

TEST_F(GffReaderTest, DamageDuringSearchEndsItWithoutMatch) {
  gfftest::Layout layout;
  std::vector<std::uint8_t> bytes = gfftest::Encode(
      RootOf({gfftest::Byte("A", 1), gfftest::Byte("B", 2), gfftest::Byte("C", 3)}), {}, &layout);
  // Field "B" names a label that does not exist; "C" comes after it.
  gfftest::PutWord(&bytes, layout.field_entries[1] + 4, 1000);
  GffReader& reader = OpenBytes(bytes);
  std::uint32_t type = 99;
  // "A" lies before the damaged entry and is found. The search for "C" meets "B" on its way,
  // cannot read its label and gives up instead of skipping it, although the lookup by index
  // further down reads the name of "C" without trouble.
  EXPECT_TRUE(reader.GetRootStruct().GetFieldTypeByName("A", &type));
  EXPECT_FALSE(reader.GetRootStruct().GetFieldTypeByName("C", &type));
  std::string name;
  EXPECT_FALSE(reader.GetRootStruct().GetFieldName(1, &name));
  EXPECT_TRUE(reader.GetRootStruct().GetFieldType(1, &type));  // the entry itself is fine
  EXPECT_TRUE(reader.GetRootStruct().GetFieldName(2, &name));
  EXPECT_EQ(name, "C");
}

// ---------------------------------------------------------------------------
// Getters by index

TEST_F(GffReaderTest, FieldNameAndTypeByIndex) {
  GffReader& reader = Open(RootOf({gfftest::Byte("A", 1), gfftest::ExoString("B", "x")}));
  const GffReaderStruct& s = reader.GetRootStruct();
  std::string name = "untouched";
  std::uint32_t type = 99;
  EXPECT_TRUE(s.GetFieldName(1, &name));
  EXPECT_EQ(name, "B");
  EXPECT_TRUE(s.GetFieldType(1, &type));
  EXPECT_EQ(type, 10u);
  name = "untouched";
  type = 99;
  // Index 2 equals the field count and is the first one out of range. Neither getter may write its
  // output when it refuses.
  EXPECT_FALSE(s.GetFieldName(2, &name));
  EXPECT_FALSE(s.GetFieldType(2, &type));
  EXPECT_EQ(name, "untouched");
  EXPECT_EQ(type, 99u);
  // A default-constructed struct belongs to no file. It has to answer false and not reach for a
  // reader.
  GffReaderStruct detached;
  EXPECT_FALSE(detached.GetFieldType(0, &type));
}

// The raw bytes are those of the file, little-endian and with their length in front: "abc" gives
// 3, 0, 0, 0 and the letters, while a CResRef has a one-byte length. Values kept in the field
// entry itself are cut to the width of their type, so a BYTE gives one byte and not four. The
// complex flag is true for values that live in the field data block.
TEST_F(GffReaderTest, FieldRawDataOfEveryType) {
  struct Case {
    gfftest::Field field;
    std::vector<std::uint8_t> bytes;
    bool complex;
  };
  const std::vector<std::uint8_t> locstring_raw = gfftest::LocString("L", 5, {{0, "hi"}}).raw;
  const std::vector<Case> cases = {
      {gfftest::Byte("Byte", 0xAB), {0xAB}, false},
      {gfftest::RawField(1, "Char", {0xFE}), {0xFE}, false},
      {gfftest::Word("Word", 0x1234), {0x34, 0x12}, false},
      {gfftest::RawField(3, "Short", {0xFF, 0xFF}), {0xFF, 0xFF}, false},
      {gfftest::Dword("Dword", 0x01020304), {4, 3, 2, 1}, false},
      {gfftest::Int("Int", -2), {0xFE, 0xFF, 0xFF, 0xFF}, false},
      {gfftest::Float("Float", 1.0f), {0, 0, 0x80, 0x3F}, false},
      {gfftest::Dword64("Dword64", 0x0102030405060708ull), {8, 7, 6, 5, 4, 3, 2, 1}, true},
      {gfftest::RawField(7, "Int64", {1, 2, 3, 4, 5, 6, 7, 8}), {1, 2, 3, 4, 5, 6, 7, 8}, true},
      {gfftest::Double("Double", 2.0), {0, 0, 0, 0, 0, 0, 0, 0x40}, true},
      {gfftest::ExoString("Str", "abc"), {3, 0, 0, 0, 'a', 'b', 'c'}, true},
      {gfftest::ResRefField("Res", "ab"), {2, 'a', 'b'}, true},
      {gfftest::LocString("Loc", 5, {{0, "hi"}}), locstring_raw, true},
      {gfftest::Void("Void", {9, 8}), {2, 0, 0, 0, 9, 8}, true},
      {gfftest::RawField(17, "T17", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       true},
  };
  std::vector<gfftest::Field> fields;
  for (const Case& c : cases) fields.push_back(c.field);
  GffReader& reader = Open(RootOf(fields));
  for (std::uint32_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].field.label);
    // The outputs start with wrong values on purpose. The 0xEE would remain in front if the getter
    // appended instead of replacing, and complex starts as the opposite of what is expected, so a
    // flag that is not set fails the test.
    std::vector<std::uint8_t> data = {0xEE};
    std::string label;
    std::uint32_t type = 99;
    bool complex = !cases[i].complex;
    ASSERT_TRUE(reader.GetRootStruct().GetFieldRawData(i, &data, &label, &type, &complex));
    EXPECT_EQ(data, cases[i].bytes);
    EXPECT_EQ(label, cases[i].field.label);
    EXPECT_EQ(type, cases[i].field.type);
    EXPECT_EQ(complex, cases[i].complex);
  }
}

TEST_F(GffReaderTest, FieldRawDataRefusesStructuredAndUnknownTypes) {
  GffReader& reader =
      Open(RootOf({gfftest::StructField("S", TypedStruct(1, {})), gfftest::ListField("L", {}),
                   gfftest::RawField(16, "T16", {1, 2, 3, 4}), gfftest::RawField(18, "T18", {1})}));
  // There are four fields, so index 4 also checks the refusal one past the end. A struct, a list
  // and the types 16 and 18 have no raw form here, although 17 does.
  for (std::uint32_t i = 0; i < 5; ++i) {
    std::string label = "untouched";
    std::uint32_t type = 99;
    bool complex = true;
    std::vector<std::uint8_t> data = {7};
    EXPECT_FALSE(reader.GetRootStruct().GetFieldRawData(i, &data, &label, &type, &complex)) << i;
    EXPECT_EQ(label, "untouched");
    EXPECT_EQ(type, 99u);
    EXPECT_TRUE(complex);
    EXPECT_EQ(data, std::vector<std::uint8_t>{7}) << i;
  }
}

TEST_F(GffReaderTest, FieldRawDataEndChecks) {
  // A CExoString and a CResRef whose lengths reach past the field data block.
  GffReader& reader = Open(RootOf({gfftest::RawField(10, "Str", {5, 0, 0, 0, 'a', 'b'}),
                                   gfftest::RawField(11, "Res", {3, 'a', 'b'}),
                                   gfftest::RawField(10, "Ok", {1, 0, 0, 0, 'z'})}));
  std::vector<std::uint8_t> data;
  std::string label;
  std::uint32_t type;
  bool complex;
  // The first two overrun into the next value but not the block: only the
  // one at the block's end is refused.
  EXPECT_TRUE(reader.GetRootStruct().GetFieldRawData(0, &data, &label, &type, &complex));
  // The length field says 5, so the value is 4 + 5 = 9 bytes, of which 6 were written for it and
  // the other 3 belong to the CResRef behind it. The limit is the end of the block, not the start
  // of the next value.
  EXPECT_EQ(data.size(), 9u);
  EXPECT_TRUE(reader.GetRootStruct().GetFieldRawData(2, &data, &label, &type, &complex));
  // Alone in the block the same string claims 9 bytes where there are 6, and the CResRef below
  // claims 1 + 3 = 4 where there are 3. Both are refused.
  GffReader& short_reader = Open(RootOf({gfftest::RawField(10, "Str", {5, 0, 0, 0, 'a', 'b'})}));
  EXPECT_FALSE(short_reader.GetRootStruct().GetFieldRawData(0, &data, &label, &type, &complex));
  GffReader& short_res = Open(RootOf({gfftest::RawField(11, "Res", {3, 'a', 'b'})}));
  EXPECT_FALSE(short_res.GetRootStruct().GetFieldRawData(0, &data, &label, &type, &complex));
}

TEST_F(GffReaderTest, ValuesAndIndicesMustEndInsideTheirBlock) {
  // Each record is moved so that it starts inside its block but ends past
  // it, where the next block's bytes lie; one moved to end exactly at the
  // block's end is still read.
  gfftest::Layout layout;
  // With the structs moved to the end, the list indices are no longer the last bytes of the file.
  // A read past them would find bytes there, so only a check against the block itself can refuse
  // it.
  gfftest::EncodeOptions structs_last;
  std::erase(structs_last.order, gfftest::Block::kStructs);
  structs_last.order.push_back(gfftest::Block::kStructs);
  const std::vector<std::uint8_t> value_file =
      gfftest::Encode(RootOf({gfftest::Dword64("Big", 0x0102030405060708ull),
                              gfftest::RawField(17, "T17", std::vector<std::uint8_t>(12, 7)),
                              gfftest::ListField("L", {TypedStruct(1, {})})}),
                      structs_last, &layout);
  const std::uint32_t field_data = gfftest::ReadHeader(value_file)[kFieldDataCount];
  const std::uint32_t list_indices = gfftest::ReadHeader(value_file)[kListIndiciesCount];
  ASSERT_EQ(field_data, 20u);
  struct Case {
    const char* label;
    std::uint32_t field;  // field entry whose DataOrDataOffset is moved
    std::uint32_t offset;
    bool readable;
  };
  // The field data holds 8 + 12 = 20 bytes. The DWORD64 at 13 would end at 21 and is refused, at
  // 12 it ends at 20 and is read. The list block holds 8 bytes, a count and one index. Moved to
  // offset 4, the list takes the index, struct 1, for its count, and its first element would then
  // start at 8, where the block ends.
  const Case cases[] = {
      {"DWORD64 at the last byte", 0, field_data - 1, false},
      {"DWORD64 one short of the end", 0, field_data - 7, false},
      {"DWORD64 ending at the end", 0, field_data - 8, true},
      {"12-byte value at its last 11 bytes", 1, field_data - 11, false},
      {"12-byte value ending at the end", 1, field_data - 12, true},
      {"list count at the last 2 bytes", 2, list_indices - 2, false},
      {"list element past the end", 2, list_indices - 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::uint8_t> bytes = value_file;
    // A field entry is three words: the type, the label index and the data word. The data word at
    // byte 8 is an offset into the block that the field's type calls for, so this one write moves
    // the value.
    gfftest::PutWord(&bytes, layout.field_entries[c.field] + 8, c.offset);
    GffReader& reader = OpenBytes(bytes);
    bool read;
    if (c.field == 2) {
      GffReaderStruct element;
      read = reader.GetRootStruct().GetListElement("L", 0, &element);
    } else {
      std::vector<std::uint8_t> data;
      std::string label;
      std::uint32_t type;
      bool complex;
      read = reader.GetRootStruct().GetFieldRawData(c.field, &data, &label, &type, &complex);
    }
    EXPECT_EQ(read, c.readable);
  }

  // A struct's field indices moved so that the last one starts at the end
  // of the field indices block.
  std::vector<std::uint8_t> bytes = gfftest::Encode(
      RootOf({gfftest::Byte("A", 1), gfftest::Byte("B", 2), gfftest::ListField("C", {})}), {},
      &layout);
  const std::uint32_t field_indices = gfftest::ReadHeader(bytes)[kFieldIndiciesCount];
  // Three fields give 12 bytes of indices, so the run now starts at 4. Field 1 has its index at 8
  // to 11, the last four bytes of the block, and field 2 would have it at 12, which is outside.
  gfftest::PutWord(&bytes, layout.struct_entries[0] + 4, field_indices - 8);
  GffReader& reader = OpenBytes(bytes);
  std::uint32_t type = 99;
  EXPECT_TRUE(reader.GetRootStruct().GetFieldType(1, &type));
  EXPECT_FALSE(reader.GetRootStruct().GetFieldType(2, &type));
  std::string name;
  EXPECT_FALSE(reader.GetRootStruct().GetFieldName(2, &name));
}

// ---------------------------------------------------------------------------
// Typed getters by label

TEST_F(GffReaderTest, WrongTypeLeavesOutputsUntouched) {
  // A label that is found but has another type counts as a miss. No getter converts, so a plain
  // string is not accepted as a localised one, and a number is not turned into text.
  GffReader& reader = Open(RootOf(
      {gfftest::Dword("Num", 1), gfftest::ExoString("Mod_Name", "x"), gfftest::Byte("Other", 2)}));
  const GffReaderStruct& s = reader.GetRootStruct();
  std::string text = "untouched";
  EXPECT_FALSE(s.GetCExoString("Num", &text));
  EXPECT_FALSE(s.GetCExoLocString("Mod_Name", &text));
  EXPECT_EQ(text, "untouched");
  ResRef name = MakeResRef("untouched");
  EXPECT_FALSE(s.GetCResRef("Num", &name));
  EXPECT_FALSE(s.GetCExoStringAsResRef("Num", &name));
  EXPECT_EQ(ResRefToString(name), "untouched");
  std::vector<std::uint8_t> data = {1};
  EXPECT_FALSE(s.GetVOID("Mod_Name", &data));
  EXPECT_EQ(data, std::vector<std::uint8_t>{1});
  GffReaderStruct child;
  EXPECT_FALSE(s.GetStruct(0, &child));
  EXPECT_FALSE(s.GetListElement("Num", 0, &child));
  EXPECT_FALSE(s.GetListElementByIndex(0, 0, &child));
  // The child still has no fields after three refusals, so a failed lookup does not leave a
  // half-filled struct behind.
  EXPECT_EQ(child.GetFieldCount(), 0u);
  EXPECT_FALSE(s.GetCExoString("Missing", &text));
  EXPECT_EQ(text, "untouched");
}

TEST_F(GffReaderTest, CExoStringAndVoid) {
  GffReader& reader =
      Open(RootOf({gfftest::ExoString("Tag", "Goblin"), gfftest::ExoString("Empty", ""),
                   gfftest::Void("GUID", {1, 2, 3}), gfftest::Void("None", {}),
                   gfftest::ExoString("Hak", "MyHakPack_With_A_Really_Long_Name_X")}));
  const GffReaderStruct& s = reader.GetRootStruct();
  std::string text = "x";
  EXPECT_TRUE(s.GetCExoString("Tag", &text));
  EXPECT_EQ(text, "Goblin");
  EXPECT_TRUE(s.GetCExoString("Empty", &text));
  EXPECT_EQ(text, "");
  std::vector<std::uint8_t> data;
  EXPECT_TRUE(s.GetVOID("GUID", &data));
  EXPECT_EQ(data, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(s.GetVOID("None", &data));
  EXPECT_TRUE(data.empty());
  ResRef name;
  EXPECT_TRUE(s.GetCExoStringAsResRef("Hak", &name));
  // The name is lowered and cut at 32 characters, which leaves no room for a closing zero. The
  // length is given here because the array cannot be read as a C string.
  EXPECT_EQ(std::string(name.ref_str, 32), "myhakpack_with_a_really_long_nam");
  EXPECT_TRUE(s.GetCExoStringAsResRef("Tag", &name));
  EXPECT_EQ(ResRefToString(name), "goblin");
  // This position held the 'a' of the longer name from the call before. A shorter name has to
  // clear what follows it, or the old letters would show behind "goblin".
  EXPECT_EQ(name.ref_str[6], '\0');
}

TEST_F(GffReaderTest, CExoStringPastTheBlockFailsUntouched) {
  GffReader& reader = Open(RootOf({gfftest::RawField(10, "Tag", {9, 0, 0, 0, 'a'})}));
  std::string text = "untouched";
  EXPECT_FALSE(reader.GetRootStruct().GetCExoString("Tag", &text));
  EXPECT_EQ(text, "untouched");
  // Added in 32 bits, the length 0xFFFFFFFF and its own 4 bytes wrap to 3, which would fit into
  // the 5 bytes of this block. The refusal holds only if the end is worked out without that wrap.
  GffReader& wrap = Open(RootOf({gfftest::RawField(13, "V", {0xFF, 0xFF, 0xFF, 0xFF, 'a'})}));
  std::vector<std::uint8_t> data = {7};
  EXPECT_FALSE(wrap.GetRootStruct().GetVOID("V", &data));
  EXPECT_EQ(data, std::vector<std::uint8_t>{7});
}

TEST_F(GffReaderTest, CResRef) {
  const std::string name32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  GffReader& reader = Open(
      RootOf({gfftest::ResRefField("Template", "Goblin01"), gfftest::ResRefField("Long", name32),
              gfftest::ResRefField("TooLong", name32 + "6"), gfftest::ResRefField("Empty", "")}));
  const GffReaderStruct& s = reader.GetRootStruct();
  ResRef name = MakeResRef("junkjunkjunkjunkjunkjunkjunkjunk");
  EXPECT_TRUE(s.GetCResRef("Template", &name));
  EXPECT_EQ(std::string(name.ref_str, 9), std::string("Goblin01\0", 9));  // case kept
  EXPECT_EQ(std::string(name.ref_str + 8, 24), std::string(24, '\0'));
  EXPECT_TRUE(s.GetCResRef("Long", &name));
  EXPECT_EQ(std::string(name.ref_str, 32), name32);
  name = MakeResRef("junk");
  EXPECT_FALSE(s.GetCResRef("TooLong", &name));
  // This getter differs from the string and VOID getters, which leave their output alone when they
  // refuse. A caller cannot count on its old name surviving a failed CResRef read.
  EXPECT_EQ(std::string(name.ref_str, 32), std::string(32, '\0'));  // zeroed, then refused
  EXPECT_TRUE(s.GetCResRef("Empty", &name));
  EXPECT_EQ(std::string(name.ref_str, 32), std::string(32, '\0'));
}

TEST_F(GffReaderTest, EmptyValuesAtTheEndOfTheFile) {
  // Nothing is read for an empty value, so one whose bytes would start at
  // the very end of the file is still found.
  gfftest::EncodeOptions options;
  // The field data becomes the last block and holds a single value. For the empty CResRef that is
  // one length byte, for the empty string four, and after these the file ends.
  std::erase(options.order, gfftest::Block::kFieldData);
  options.order.push_back(gfftest::Block::kFieldData);
  GffReader& reader =
      Open(RootOf({gfftest::Byte("A", 1), gfftest::ResRefField("Res", "")}), options);
  ResRef name = MakeResRef("junk");
  EXPECT_TRUE(reader.GetRootStruct().GetCResRef("Res", &name));
  EXPECT_EQ(std::string(name.ref_str, 32), std::string(32, '\0'));
  GffReader& text = Open(RootOf({gfftest::Byte("A", 1), gfftest::ExoString("S", "")}), options);
  std::string value = "x";
  EXPECT_TRUE(text.GetRootStruct().GetCExoString("S", &value));
  EXPECT_EQ(value, "");
}

TEST_F(GffReaderTest, LocStringPreferenceOrder) {
  resolver_.strings[42] = "from talk table";
  struct Case {
    const char* name;
    std::uint32_t str_ref;
    std::vector<std::pair<std::uint32_t, std::string>> substrings;
    std::optional<std::string> expected;
  };
  // A substring id is twice the language plus a bit for the gender, so with the preferred language
  // 0 the ids 0 and 1 both match. After that come the talk table, then the first substring in the
  // file, then a refusal. An empty preferred text is an answer and does not fall through to the
  // next source.
  const std::vector<Case> cases = {
      {"preferred after another", 0xFFFFFFFF, {{2, "one"}, {0, "zero"}}, "zero"},
      {"preferred ignores bit 0", 0xFFFFFFFF, {{2, "one"}, {1, "zero female"}}, "zero female"},
      {"preferred beats talk table", 42, {{0, "zero"}}, "zero"},
      {"talk table beats other language", 42, {{2, "one"}}, "from talk table"},
      {"other language without talk table", 0xFFFFFFFF, {{2, "one"}, {4, "two"}}, "one"},
      {"unresolved talk table", 7, {{2, "one"}}, "one"},
      {"talk table only", 42, {}, "from talk table"},
      {"empty preferred text", 0xFFFFFFFF, {{0, ""}}, ""},
      {"nothing at all", 0xFFFFFFFF, {}, std::nullopt},
      {"unresolved and nothing", 7, {}, std::nullopt},
  };
  std::vector<gfftest::Field> fields;
  // The case names serve as labels and are cut to 16 characters, in the file as in the search.
  // They must differ within those 16, or a case would be answered by the field of an earlier one.
  for (const Case& c : cases) fields.push_back(gfftest::LocString(c.name, c.str_ref, c.substrings));
  GffReader& reader = Open(RootOf(fields));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "untouched";
    const bool found = reader.GetRootStruct().GetCExoLocString(c.name, &text);
    EXPECT_EQ(found, c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(text, *c.expected);
    }
  }
}

TEST_F(GffReaderTest, LocStringWithoutResolverFallsBack) {
  // Opened without the help of Open, which always passes the stub. With no resolver the reference
  // 42 is passed over and the first substring is taken.
  reader_.emplace(Write(gfftest::Encode(RootOf({gfftest::LocString("N", 42, {{2, "one"}})}))),
                  nullptr);
  std::string text;
  EXPECT_TRUE(reader_->GetRootStruct().GetCExoLocString("N", &text));
  EXPECT_EQ(text, "one");
}

TEST_F(GffReaderTest, LocStringDamage) {
  // TotalSize, StringRef, StringCount, then substrings.
  auto raw = [](std::vector<std::uint32_t> words, const std::string& tail) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t w : words) {
      // Lowest byte first, the byte order of the file.
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool ok;
  };
  // The total counts what follows it: 4 for the reference, 4 for the count, 8 for the substring's
  // id and length and 2 for "hi", so 18 is exact. At 17 the text ends one byte too late, and at 12
  // only half of the id and length fits. In the last case the one substring present is not in the
  // preferred language, so the search goes on to a second that lies past the total, and the whole
  // value is refused instead of falling back to the first.
  const std::vector<Case> cases = {
      {"total 7", raw({7, 0xFFFFFFFF, 1, 0, 2}, "hi"), false},
      {"total exact", raw({18, 0xFFFFFFFF, 1, 0, 2}, "hi"), true},
      {"text past total", raw({17, 0xFFFFFFFF, 1, 0, 2}, "hi"), false},
      {"head past total", raw({12, 0xFFFFFFFF, 1, 0, 2}, "hi"), false},
      {"count past total", raw({18, 0xFFFFFFFF, 2, 2, 2}, "hi"), false},
  };
  std::vector<gfftest::Field> fields;
  for (const Case& c : cases) fields.push_back(gfftest::RawField(12, c.name, c.bytes));
  GffReader& reader = Open(RootOf(fields));
  for (const Case& c : cases) {
    std::string text = "untouched";
    EXPECT_EQ(reader.GetRootStruct().GetCExoLocString(c.name, &text), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(text, "hi");
    }
  }
}

TEST_F(GffReaderTest, LocStringLetsTalkTableErrorsPass) {
  resolver_.throw_on_call = true;
  // "N" has no text in the preferred language and so has to ask the talk table, whose exception
  // must reach the caller and not be taken for an unknown reference. "P" has such a text and is
  // answered before the table comes into play.
  GffReader& reader = Open(RootOf(
      {gfftest::LocString("N", 42, {{2, "one"}}), gfftest::LocString("P", 42, {{0, "zero"}})}));
  std::string text;
  EXPECT_THROW(reader.GetRootStruct().GetCExoLocString("N", &text), std::runtime_error);
  EXPECT_TRUE(reader.GetRootStruct().GetCExoLocString("P", &text));  // never asked
}

TEST_F(GffReaderTest, StructsAndLists) {
  Struct a = TypedStruct(10, {gfftest::ExoString("Tag", "a")});
  Struct b = TypedStruct(11, {gfftest::ExoString("Tag", "b"), gfftest::Byte("X", 1)});
  Struct inner = TypedStruct(20, {gfftest::ListField("Items", {a})});
  GffReader& reader = Open(
      RootOf({gfftest::ListField("Creature List", {a, b}), gfftest::StructField("Inner", inner)}));
  const GffReaderStruct& root = reader.GetRootStruct();
  GffReaderStruct element;
  ASSERT_TRUE(root.GetListElement("Creature List", 1, &element));
  EXPECT_EQ(element.GetType(), 11u);
  std::string text;
  EXPECT_TRUE(element.GetCExoString("Tag", &text));
  EXPECT_EQ(text, "b");
  ASSERT_TRUE(root.GetListElementByIndex(0, 0, &element));
  EXPECT_EQ(element.GetType(), 10u);
  // The refusal leaves the element that the call before had set, as the type checked below shows.
  // A caller that ignores the result would go on with the old struct.
  EXPECT_FALSE(root.GetListElement("Creature List", 2, &element));  // n equal to the count
  EXPECT_EQ(element.GetType(), 10u);
  GffReaderStruct child;
  EXPECT_FALSE(root.GetStruct(0, &child));  // a list is no struct
  ASSERT_TRUE(root.GetStruct(1, &child));
  EXPECT_EQ(child.GetType(), 20u);
  ASSERT_TRUE(child.GetListElement("Items", 0, &element));
  EXPECT_TRUE(element.GetCExoString("Tag", &text));
  EXPECT_EQ(text, "a");
  EXPECT_FALSE(root.GetStruct(2, &child));
}

TEST_F(GffReaderTest, DamagedStructReferences) {
  gfftest::Layout layout;
  Struct a = TypedStruct(10, {gfftest::Byte("X", 1)});
  std::vector<std::uint8_t> bytes = gfftest::Encode(
      RootOf({gfftest::StructField("S", a), gfftest::ListField("L", {a, a})}), {}, &layout);
  const std::uint32_t struct_count = gfftest::ReadHeader(bytes)[kStructCount];
  // An index equal to the struct count is the smallest bad one. The second write hits the same
  // limit in a list: a run is its count followed by the struct indices, so byte 8 is the second
  // element, and the first one stays readable.
  gfftest::PutWord(&bytes, layout.field_entries[0] + 8, struct_count);  // struct index
  gfftest::PutWord(&bytes, layout.list_runs[0] + 8, struct_count);      // second element
  GffReader& reader = OpenBytes(bytes);
  GffReaderStruct child;
  EXPECT_FALSE(reader.GetRootStruct().GetStruct(0, &child));
  EXPECT_TRUE(reader.GetRootStruct().GetListElement("L", 0, &child));
  EXPECT_FALSE(reader.GetRootStruct().GetListElement("L", 1, &child));

  // A list offset past the list indices block.
  bytes = gfftest::Encode(RootOf({gfftest::ListField("L", {a})}), {}, &layout);
  // The block holds a count and one index, 8 bytes. A count read at offset 5 would need the bytes
  // 5 to 8, and byte 8 is already outside.
  gfftest::PutWord(&bytes, layout.field_entries[0] + 8, 5);
  GffReader& moved = OpenBytes(bytes);
  EXPECT_FALSE(moved.GetRootStruct().GetListElement("L", 0, &child));
}

TEST_F(GffReaderTest, NonCanonicalLayoutReadsTheSame) {
  Struct a = TypedStruct(10, {gfftest::ExoString("Tag", "a"), gfftest::Dword("N", 5)});
  Struct root = RootOf({gfftest::ListField("L", {a, a}), gfftest::ExoString("Tag", "root")});
  gfftest::EncodeOptions options;
  options.order = {gfftest::Block::kListIndices,  gfftest::Block::kFieldData,
                   gfftest::Block::kFields,       gfftest::Block::kLabels,
                   gfftest::Block::kFieldIndices, gfftest::Block::kStructs};
  options.deduplicate_labels = false;
  GffReader& reader = Open(root, options);
  GffReaderStruct element;
  ASSERT_TRUE(reader.GetRootStruct().GetListElement("L", 1, &element));
  std::string text;
  EXPECT_TRUE(element.GetCExoString("Tag", &text));
  EXPECT_EQ(text, "a");
  EXPECT_TRUE(reader.GetRootStruct().GetCExoString("Tag", &text));
  EXPECT_EQ(text, "root");
  EXPECT_EQ(reader.GetHeader().label_count, 6u);
}

// ---------------------------------------------------------------------------
// Files in memory

// Everything a reader answers about a file, and what a copy of it into a
// writer tree makes or fails with, as text.
class Transcript {
 public:
  // The budget limits how many structs Walk visits in total. Transcripts that are to be compared
  // need the same budget, or one would stop earlier and differ for that reason alone.
  explicit Transcript(std::size_t budget) : budget_(budget) {}

  // The function makes the reader in storage of the caller, who has to keep it alive until this
  // returns. When the open throws, the pointer stays null and the transcript ends with the line
  // that holds the failure.
  void Open(const std::function<GffReader*()>& open) {
    GffReader* reader = nullptr;
    Note("open: " + FailureOf([&] { reader = open(); }));
    if (reader == nullptr) return;
    Walk(reader->GetRootStruct(), 0);
    Copies(*reader);
  }
  const std::string& text() const { return text_; }

 private:
  void Note(const std::string& line) { text_ += line + "\n"; }
  // A refusal is noted as "false" alone, without the value, so whatever a failed call left in its
  // output does not take part in the comparison.
  void Note(const char* what, bool ok, const std::string& value) {
    Note(std::string(what) + (ok ? " " + value : " false"));
  }
  static std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    constexpr char kDigits[] = "0123456789abcdef";
    for (std::uint8_t byte : bytes) {
      text += kDigits[byte >> 4];
      text += kDigits[byte & 15];
    }
    return text;
  }

  void Walk(const GffReaderStruct& node, int depth) {
    // Damage can make a struct its own descendant, and the walk would then not end. The depth
    // stops a single chain, and the budget, shared by the whole walk, stops a tree that branches
    // at every level.
    if (depth > 6 || budget_ == 0) return;
    --budget_;
    Note("struct " + std::to_string(node.GetType()) + " " + std::to_string(node.GetFieldCount()));
    // One past the count, to see the refusal too.
    for (std::uint32_t i = 0; i <= node.GetFieldCount() && i < 64; ++i) {
      // If the name cannot be read it stays "-", and the lookups by label below then search for
      // that text. They still have to give the same answer for each way of opening the file.
      std::string name = "-";
      std::uint32_t type = 99;
      Note("name", node.GetFieldName(i, &name), name);
      Note("type", node.GetFieldType(i, &type), std::to_string(type));
      std::vector<std::uint8_t> raw = {7};
      std::string label = "-";
      std::uint32_t raw_type = 99;
      bool complex = false;
      // The call stands on its own line because the noted text is put together from all four of
      // its outputs, which must be filled by then.
      const bool has_raw = node.GetFieldRawData(i, &raw, &label, &raw_type, &complex);
      Note("raw", has_raw,
           Hex(raw) + " " + label + " " + std::to_string(raw_type) + (complex ? " complex" : ""));
      std::uint32_t by_name = 99;
      Note("by name", node.GetFieldTypeByName(name.c_str(), &by_name), std::to_string(by_name));
      std::string text = "-";
      Note("string", node.GetCExoString(name.c_str(), &text), text);
      ResRef ref{};
      Note("resref", node.GetCResRef(name.c_str(), &ref), ResRefToString(ref));
      text = "-";
      Note("locstring", node.GetCExoLocString(name.c_str(), &text), text);
      std::vector<std::uint8_t> bytes = {7};
      Note("void", node.GetVOID(name.c_str(), &bytes), Hex(bytes));
      GffReaderStruct child;
      if (node.GetStruct(i, &child)) Walk(child, depth + 1);
      // The longest list of the small test file has three elements, so the fourth round meets the
      // refusal one past its end.
      for (std::uint32_t n = 0; n < 4; ++n) {
        const bool by_index = node.GetListElementByIndex(i, n, &child);
        Note("element", by_index, std::to_string(n));
        if (by_index) Walk(child, depth + 1);
        Note("element by label", node.GetListElement(name.c_str(), n, &child), "");
      }
    }
  }

  static void Dump(const GffLabelTable& labels, const GffStructNode& node, std::string* text) {
    *text += "{" + std::to_string(node.type);
    for (const GffFieldNode& field : node.fields) {
      *text += " " + labels.Text(field.LabelId()) + ":" + std::to_string(field.Type()) + ":" +
               std::to_string(field.Flags()) + ":" + Hex(field.DataBytes());
      if (field.Struct() != nullptr) Dump(labels, *field.Struct(), text);
      for (const SharedRef<GffStructNode>& element : field.List()) Dump(labels, *element, text);
    }
    *text += "}";
  }

  void Copies(GffReader& reader) {
    GffWriter whole;
    Note("copy: " + FailureOf([&] { whole.InitializeFromReader(reader); }));
    std::string tree;
    Dump(*whole.labels(), *whole.GetRootStruct().node(), &tree);
    Note(tree);
    // Single fields, as the refresh copies a template's fields, and at a
    // depth that runs out.
    for (std::uint32_t depth : {kGffCopyDepth, 1u}) {
      GffWriter fields;
      for (std::uint32_t i = 0; i <= reader.GetRootStruct().GetFieldCount() && i < 64; ++i) {
        Note("field: " + FailureOf([&] {
               fields.GetRootStruct().CopyField(reader.GetRootStruct(), i, depth);
             }));
      }
      tree.clear();
      Dump(*fields.labels(), *fields.GetRootStruct().node(), &tree);
      Note(tree);
    }
    Note("bytes: " + FailureOf([&] { Note(Hex(reader.ReadAllBytes())); }));
  }

  std::size_t budget_;
  std::string text_;
};

// A file read whole, or handed over in memory, is read in place; the mapped
// file goes through its guarded reads. Every answer, every copy and every
// failure must be the same, for sound files and for each of many damaged
// ones: every word of a file set to values that break it in turn, and the
// file cut short.
TEST_F(GffReaderTest, FilesInMemoryReadAsMappedFiles) {
  Struct element = TypedStruct(
      3, {gfftest::ExoString("Tag", "elem"), gfftest::Dword("N", 7), gfftest::Byte("B", 2)});
  Struct inner = TypedStruct(
      9, {gfftest::ResRefField("Ref", "goblin"), gfftest::ListField("Items", {element})});
  const Struct root = RootOf({
      gfftest::Byte("Byte", 1),
      gfftest::Word("Word", 2),
      gfftest::Int("Int", -3),
      gfftest::Float("Float", 1.5f),
      gfftest::Dword64("Dword64", 0x1122334455667788ull),
      gfftest::Double("Double", 2.25),
      gfftest::ExoString("Name", "abc"),
      gfftest::ResRefField("TemplateResRef", "sword"),
      gfftest::LocString("Loc", 12, {{0, "hello"}, {2, "bonjour"}}),
      gfftest::Void("Void", {1, 2, 3}),
      gfftest::RawField(17, "T17", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
      gfftest::StructField("Inner", inner),
      gfftest::StructField("One", TypedStruct(4, {gfftest::Int("Only", 5)})),
      gfftest::StructField("None", TypedStruct(5, {})),
      gfftest::ListField("List", {element, element, TypedStruct(6, {})}),
      gfftest::ListField("Empty", {}),
  });
  const std::vector<std::uint8_t> good = gfftest::Encode(root);
  resolver_.strings[12] = "from the talk table";

  std::vector<std::vector<std::uint8_t>> files = {good};
  // Each whole word of the file is broken in turn, header, entries and values alike. A rest of
  // fewer than four bytes at the end is left out, as writing a word there would run past the
  // vector.
  for (std::size_t at = 0; at + 4 <= good.size(); at += 4) {
    const std::uint32_t word = gfftest::GetWord(good, at);
    // The values are chosen against the usual limits: zero and the largest number, the top bit
    // alone, one to either side, one index (4 bytes) or one struct or field entry (12 bytes)
    // further, the end of the file, and two bytes before it, where a 4-byte read starts inside and
    // ends outside.
    for (std::uint32_t value :
         {0u, 1u, 0xFFFFFFFFu, 0x80000000u, word + 1, word - 1, word + 4, word + 12,
          static_cast<std::uint32_t>(good.size()), static_cast<std::uint32_t>(good.size()) - 2}) {
      // An unchanged word would only give the sound file again, which is already the first in the
      // list.
      if (value == word) continue;
      files.push_back(good);
      gfftest::PutWord(&files.back(), at, value);
    }
  }
  // Steps of 7 start with the empty file, pass through cut headers up to 49 bytes and then hit 56,
  // a complete header with nothing behind it. Longer cuts end within the blocks, often in the
  // middle of a word.
  for (std::size_t size = 0; size < good.size(); size += 7) {
    files.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
  }
  // Files many pages long, read in several places of each block at once
  // (a long list's count and its elements, structs and their children), in
  // two layouts.
  std::vector<Struct> many;
  // The tags run from empty to 39 characters, so the values in the field data start at uneven
  // places. Walk sees just the first four elements of the list, and reading through all 3000 is
  // left to the copies.
  for (int i = 0; i < 3000; ++i) {
    many.push_back(TypedStruct(
        static_cast<std::uint32_t>(i % 5),
        {gfftest::ExoString("Tag", std::string(static_cast<std::size_t>(i % 40), 'a' + i % 26)),
         gfftest::Dword("Id", static_cast<std::uint32_t>(i)),
         gfftest::ListField("Items", {element, TypedStruct(8, {gfftest::Int("V", -i)})}),
         gfftest::StructField("Inner", TypedStruct(2, {gfftest::Byte("B", 1)}))}));
  }
  const Struct large = RootOf({gfftest::ListField("Creature List", many), gfftest::Byte("End", 1)});
  gfftest::EncodeOptions reordered;
  reordered.order = {gfftest::Block::kFieldData,    gfftest::Block::kListIndices,
                     gfftest::Block::kFields,       gfftest::Block::kStructs,
                     gfftest::Block::kFieldIndices, gfftest::Block::kLabels};
  files.push_back(gfftest::Encode(large));
  files.push_back(gfftest::Encode(large, reordered));

  int differing = 0;
  for (const std::vector<std::uint8_t>& bytes : files) {
    const std::string path = Write(bytes);
    std::optional<GffReader> reader;
    const std::size_t budget = 64;
    Transcript mapped(budget), whole(budget), memory(budget);
    // If the constructor throws, emplace leaves the optional empty, and the reset after it does
    // nothing. Otherwise the reset closes the file before the next way of opening it is tried and
    // before the file is removed, which some systems refuse for a file that is still mapped.
    mapped.Open([&] { return &reader.emplace(path, &resolver_); });
    reader.reset();
    whole.Open([&] { return &reader.emplace(path, &resolver_, GffReader::kReadWhole); });
    reader.reset();
    memory.Open([&] { return &reader.emplace(bytes.data(), bytes.size(), &resolver_); });
    reader.reset();
    std::filesystem::remove(path);
    if (bytes.empty()) {
      // No memory at all is refused before the header is read, with a text
      // of its own.
      EXPECT_EQ(memory.text(), "open: SeekOffset( GFFHeader ) failed.\n");
      // After its own message has been checked, the memory transcript is replaced by the mapped
      // one, so the comparison below does not count this known difference.
      memory = mapped;
    }
    if (whole.text() == mapped.text() && memory.text() == mapped.text()) continue;
    // Differences past the third are counted but not printed, and the check after the loop still
    // fails with their full number.
    if (++differing > 3) continue;  // the first few differences show the fault
    EXPECT_EQ(whole.text(), mapped.text()) << "file " << count_;
    EXPECT_EQ(memory.text(), mapped.text()) << "file " << count_;
  }
  EXPECT_EQ(differing, 0);
}

// A mapped file cut short under the reader fails its reads as an in-page
// error, through the copies of its pages the reader keeps as well: the
// process lives on and the copy fails.
TEST_F(GffReaderTest, FileCutUnderTheMappingFailsTheReads) {
  // Enough elements that the last one lies past the 64 KiB the reader keeps
  // of each block around what it read before.
  std::vector<Struct> many;
  for (int i = 0; i < 20000; ++i) {
    many.push_back(TypedStruct(1, {gfftest::ExoString("Tag", "instance " + std::to_string(i)),
                                   gfftest::Dword("Id", static_cast<std::uint32_t>(i))}));
  }
  const std::vector<std::uint8_t> bytes =
      gfftest::Encode(RootOf({gfftest::Byte("First", 1), gfftest::ListField("List", many)}));
  for (bool read_first : {false, true}) {
    SCOPED_TRACE(read_first ? "after reads" : "right after opening");
    const std::string path = Write(bytes);
    GffReader reader(path, nullptr);
    std::string name;
    GffReaderStruct element;
    if (read_first) {
      ASSERT_TRUE(reader.GetRootStruct().GetFieldName(0, &name));
      ASSERT_TRUE(reader.GetRootStruct().GetListElement("List", 0, &element));
    }
    if (!testsys::ShrinkMappedFile(path)) GTEST_SKIP() << "the system keeps a mapped file whole";
    EXPECT_FALSE(reader.GetRootStruct().GetListElement("List", 19999, &element));
    GffWriter writer;
    const std::string failure = FailureOf([&] { writer.InitializeFromReader(reader); });
    if (read_first) {
      // Where the copy stops depends on what was read before.
      EXPECT_NE(failure, "(no error)");
    } else {
      EXPECT_EQ(failure, "Failed to query field type.");
      EXPECT_FALSE(reader.GetRootStruct().GetFieldName(0, &name));
    }
    EXPECT_EQ(FailureOf([&] { reader.ReadAllBytes(); }), "In-page I/O error accessing file");
    // Both failures name the file, which the file reader below does not know.
    for (bool copy : {false, true}) {
      try {
        if (copy) {
          GffWriter again;
          again.InitializeFromReader(reader);
        } else {
          reader.ReadAllBytes();
        }
        ADD_FAILURE() << "read";
      } catch (const RuntimeError& error) {
        EXPECT_EQ(error.file(), path);
      }
    }
  }
}

}  // namespace

}  // namespace kestrane
