#include "gff/gff_serializer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/exception.h"
#include "gff/gff_label_table.h"
#include "gff/gff_write_context.h"
#include "gff/gff_writer.h"
#include "platform/file.h"
#include "support/common/failure_of.h"
#include "support/common/temp_dir.h"
#include "support/common/test_system.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {

namespace {

using gfftest::Block;
using gfftest::Struct;
using Bytes = std::vector<std::uint8_t>;

// Takes the fields by value and moves them in, so a caller can pass a vector it goes on using, as
// the many-labels test does when it adds to its list after building a child from it.
Struct MakeStruct(std::uint32_t type, std::vector<gfftest::Field> fields) {
  Struct s;
  s.type = type;
  s.fields = std::move(fields);
  return s;
}

// Splits words by shifting, low byte first, so the expected bytes are little-endian on whatever
// machine runs the test: 'A' becomes 41 00 00 00, which also serves as the first quarter of a
// 16-byte label.
void AppendWords(Bytes* bytes, std::initializer_list<std::uint32_t> words) {
  for (std::uint32_t w : words) {
    for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<std::uint8_t>(w >> (8 * i)));
  }
}

// Starts from an empty buffer and a new context on each call, so repeated calls with one writer
// can be compared directly. A file_type of 0 leaves the choice to the type the writer holds.
Bytes WriteToMemory(GffWriter& writer, std::uint32_t file_type, std::uint32_t flags) {
  Bytes bytes;
  GffWriteContext context(&bytes);
  writer.Write(context, file_type, flags);
  return bytes;
}

// Everything a reader says about a tree, as text.
std::string Dump(const GffReaderStruct& s, int depth = 0) {
  std::string out = std::string(depth, ' ') + "struct " + std::to_string(s.GetType()) + "\n";
  // Fields are visited by index, so two dumps match only if the field order matches too, not just
  // the set of labels and values.
  for (std::uint32_t i = 0; i < s.GetFieldCount(); ++i) {
    std::string label;
    std::uint32_t type = 0;
    EXPECT_TRUE(s.GetFieldName(i, &label));
    EXPECT_TRUE(s.GetFieldType(i, &type));
    out += std::string(depth, ' ') + label + ":" + std::to_string(type);
    GffReaderStruct child;
    // Structs and lists recurse with one more space of indent; everything else is printed as raw
    // bytes. Block offsets and label numbers are left out, so files with different layouts but the
    // same content give the same text.
    if (type == kGffStruct) {
      EXPECT_TRUE(s.GetStruct(i, &child));
      out += "\n" + Dump(child, depth + 1);
    } else if (type == kGffList) {
      out += "\n";
      // The count is not asked for: the loop ends at the first index the reader refuses, so an
      // empty list adds nothing after its own line.
      for (std::uint32_t n = 0; s.GetListElementByIndex(i, n, &child); ++n) {
        out += Dump(child, depth + 1);
      }
    } else {
      // The label and type are already in the text by now, so it does no harm that this call is
      // handed the same two variables to fill again.
      Bytes data;
      bool complex = false;
      EXPECT_TRUE(s.GetFieldRawData(i, &data, &label, &type, &complex));
      out += complex ? " complex" : " simple";
      for (std::uint8_t b : data) out += " " + std::to_string(b);
      out += "\n";
    }
  }
  return out;
}

// A tree with every copyable field type, nesting, empty structs and lists,
// repeated and 16-character labels.
Struct SampleTree() {
  // This struct goes into ItemList twice, and the creature holding it goes into the root list
  // twice, so the written file must hold four separate copies of it while their labels are stored
  // once.
  Struct item = MakeStruct(
      0, {gfftest::ResRefField("TemplateResRef", "it_sword"), gfftest::Word("StackSize", 1),
          gfftest::StructField("Props", MakeStruct(8, {}))});
  Struct vars = MakeStruct(9, {gfftest::ExoString("Name", "quest"), gfftest::Dword("Type", 1),
                               gfftest::Int("Value", -5)});
  // The raw fields carry values with the top bit set, such as 0x80 in one byte and FE FF in two,
  // so a sign extension or a swap of bytes on the way through would show. The last label fills all
  // 16 bytes of its record and leaves no room for a terminator.
  Struct creature = MakeStruct(
      4, {gfftest::ExoString("Tag", "goblin"), gfftest::ResRefField("TemplateResRef", "goblin01"),
          gfftest::LocString("FirstName", 0xFFFFFFFF, {{0, "Gob"}, {3, "Gobbo"}}),
          gfftest::Float("XPosition", 1.5f), gfftest::Double("D", 2.25),
          gfftest::Dword64("Big", 0x123456789ABCDEFull),
          gfftest::RawField(7, "I64", {1, 2, 3, 4, 5, 6, 7, 8}),
          gfftest::RawField(1, "Char", {0x80}), gfftest::RawField(3, "Short", {0xFE, 0xFF}),
          gfftest::Void("Blob", {0, 1, 2}), gfftest::RawField(17, "Seventeen", Bytes(12, 7)),
          gfftest::ListField("ItemList", {item, item}), gfftest::ListField("VarTable", {vars}),
          gfftest::ListField("EmptyList", {}), gfftest::Byte("ABCDEFGHIJKLMNOP", 3)});
  Struct waypoint = MakeStruct(5, {gfftest::ExoString("Tag", "wp")});
  // The order of these five fields matters to the test that edits the tree: it removes positions 0
  // and 3, the creature list and "Long", from its own copy of this description.
  return MakeStruct(
      0, {gfftest::ListField("Creature List", {creature, creature}),
          gfftest::ListField("WaypointList", {waypoint}),
          gfftest::StructField("AreaProperties", MakeStruct(100, {gfftest::Byte("Only", 1)})),
          gfftest::ResRefField("Long", std::string(40, 'x')), gfftest::ExoString("Tag", "")});
}

// Keeps the temporary directory and the open readers for the length of one test, so a test can
// hold plain references to readers.
class GffSerializerTest : public ::testing::Test {
 protected:
  // The file name comes from the number of readers opened so far, so no two inputs of a test share
  // a path. Readers are held through unique_ptr, which keeps a returned reference valid when a
  // later call makes the vector grow.
  GffReader& OpenBytes(const Bytes& bytes) {
    const std::string path = dir_.Join("in" + std::to_string(readers_.size()) + ".gff");
    gfftest::WriteFile(path, bytes);
    readers_.push_back(std::make_unique<GffReader>(path, nullptr));
    return *readers_.back();
  }

  // Declared before the readers, so it is destroyed after them and the directory outlives every
  // reader opened on a file in it.
  TempDir dir_;
  std::vector<std::unique_ptr<GffReader>> readers_;
};

// ---------------------------------------------------------------------------
// Small files, byte for byte

TEST_F(GffSerializerTest, EmptyRoot) {
  GffWriter writer;
  Bytes expected;
  AppendWords(&expected, {GffFourCC("GFF "), GffFourCC("V3.2"), 56, 1, 68, 0, 68, 0, 68, 0, 68, 0,
                          68, 0, 0xFFFFFFFF, 0, 0});
  EXPECT_EQ(WriteToMemory(writer, 0, kWriteFlagSequentialize), expected);
}

// A simple value keeps its bytes in its entry's DataOrDataOffset: the
// first four of them, zero extended, however many a tree edited by hand
// gives it.
TEST_F(GffSerializerTest, SimpleValueBytesFillTheEntryWord) {
  const struct {
    std::size_t size;
    std::uint32_t word;
  } cases[] = {{0, 0},          {1, 0x11},       {2, 0x2211},     {3, 0x332211},
               {4, 0x44332211}, {5, 0x44332211}, {9, 0x44332211}, {12, 0x44332211}};
  const std::uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                                0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    GffWriter writer;
    bool created = false;
    GffWriterStruct root = writer.GetRootStruct();
    GffFieldNode& field = root.FindOrAddField(kGffDword, "V", &created);
    field.AssignData(root.node()->arena(), bytes, c.size);
    field.SetFlags(kFieldHasData);
    const Bytes file = WriteToMemory(writer, 0, kWriteFlagSequentialize);
    const std::array<std::uint32_t, 14> header = gfftest::ReadHeader(file);
    ASSERT_EQ(header[5], 1u);  // one field
    EXPECT_EQ(gfftest::GetWord(file, header[4]), static_cast<std::uint32_t>(kGffDword));
    EXPECT_EQ(gfftest::GetWord(file, header[4] + 8), c.word);
  }
}

TEST_F(GffSerializerTest, OneByteField) {
  GffReader& reader = OpenBytes(gfftest::Encode(MakeStruct(0, {gfftest::Byte("A", 7)})));
  GffWriter writer;
  writer.InitializeFromReader(reader);
  Bytes expected;
  AppendWords(&expected,
              {GffFourCC("GFF "), GffFourCC("V3.2"), 56, 1, 68, 1, 80, 1, 96, 0, 96, 0, 96, 0});
  AppendWords(&expected, {0xFFFFFFFF, 0, 1});  // the FieldIndex itself, no field indices
  AppendWords(&expected, {0, 0, 7});
  AppendWords(&expected, {'A', 0, 0, 0});
  EXPECT_EQ(WriteToMemory(writer, 0, kWriteFlagSequentialize), expected);

  // Without the flag: labels, field data, field indices, structs, list
  // indices, fields.
  Bytes streamed;
  AppendWords(&streamed,
              {GffFourCC("GFF "), GffFourCC("V3.2"), 72, 1, 84, 1, 56, 1, 72, 0, 72, 0, 84, 0});
  AppendWords(&streamed, {'A', 0, 0, 0, 0xFFFFFFFF, 0, 1, 0, 0, 7});
  EXPECT_EQ(WriteToMemory(writer, 0, 0), streamed);
}

TEST_F(GffSerializerTest, SharedLabelsEmptyListsAndFileTypes) {
  GffReader& reader = OpenBytes(gfftest::Encode(MakeStruct(
      0, {gfftest::Byte("A", 1), gfftest::StructField("S", MakeStruct(1, {gfftest::Byte("A", 2)})),
          gfftest::ListField("L", {})})));
  GffWriter writer;
  writer.InitializeFromReader(reader);
  Bytes bytes = WriteToMemory(writer, 0, kWriteFlagSequentialize);
  auto header = gfftest::ReadHeader(bytes);
  EXPECT_EQ(header[0], GffFourCC("GFF "));
  EXPECT_EQ(header[7], 3u);   // A, S, L: the second "A" shares the first's record
  EXPECT_EQ(header[13], 4u);  // the empty list's count
  EXPECT_EQ(gfftest::GetWord(bytes, header[12]), 0u);

  bytes = WriteToMemory(writer, GffFourCC("GIT "), kWriteFlagSequentialize);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x47, 0x49, 0x54, 0x20}));
  // A write given no type keeps the writer's own.
  bytes = WriteToMemory(writer, 0, kWriteFlagSequentialize);
  EXPECT_EQ(gfftest::ReadHeader(bytes)[0], GffFourCC("GFF "));
}

// ---------------------------------------------------------------------------
// Round trips

TEST_F(GffSerializerTest, RoundTripGivesTheCanonicalLayout) {
  const Struct tree = SampleTree();
  gfftest::EncodeOptions scrambled;
  scrambled.order = {Block::kListIndices,  Block::kLabels,  Block::kFields,
                     Block::kFieldIndices, Block::kStructs, Block::kFieldData};
  scrambled.deduplicate_labels = false;
  scrambled.file_type = "GIT ";
  GffReader& source = OpenBytes(gfftest::Encode(tree, scrambled));
  GffWriter writer;
  writer.InitializeFromReader(source);

  gfftest::EncodeOptions canonical;
  canonical.file_type = "GIT ";
  const Bytes written = WriteToMemory(writer, GffFourCC("GIT "), kWriteFlagSequentialize);
  EXPECT_EQ(written, gfftest::Encode(tree, canonical));
  EXPECT_EQ(Dump(OpenBytes(written).GetRootStruct()), Dump(source.GetRootStruct()));

  gfftest::EncodeOptions streamed = canonical;
  streamed.order = {Block::kLabels,  Block::kFieldData,   Block::kFieldIndices,
                    Block::kStructs, Block::kListIndices, Block::kFields};
  EXPECT_EQ(WriteToMemory(writer, GffFourCC("GIT "), 0), gfftest::Encode(tree, streamed));

  // Commit writes the same bytes.
  const std::string path = dir_.Join("area.git");
  ASSERT_TRUE(writer.Commit(path, GffFourCC("GIT "), kWriteFlagSequentialize));
  EXPECT_EQ(testfs::ReadFile(path), written);
  ASSERT_TRUE(writer.Commit(path, GffFourCC("GIT "), 0));
  EXPECT_EQ(testfs::ReadFile(path), gfftest::Encode(tree, streamed));
}

TEST_F(GffSerializerTest, FileModeStreamMatchesMemory) {
  GffReader& source = OpenBytes(gfftest::Encode(SampleTree()));
  GffWriter writer;
  writer.InitializeFromReader(source);
  for (std::uint32_t flags : {0u, kWriteFlagSequentialize}) {
    const std::string path = dir_.Join("stream" + std::to_string(flags));
    platform::OsFile file = platform::CreateForWrite(path, true);
    ASSERT_NE(file, platform::kInvalidFile);
    GffWriteContext context(file);
    writer.Write(context, 0, flags);
    platform::CloseFile(file);
    EXPECT_EQ(testfs::ReadFile(path), WriteToMemory(writer, 0, flags));
  }
}

TEST_F(GffSerializerTest, EditedTreeWritesAfreshEachTime) {
  GffReader& source = OpenBytes(gfftest::Encode(SampleTree()));
  GffWriter writer;
  writer.InitializeFromReader(source);
  const Bytes first = WriteToMemory(writer, 0, kWriteFlagSequentialize);
  EXPECT_EQ(WriteToMemory(writer, 0, kWriteFlagSequentialize), first);

  // Delete a list and a value at the top: every index and offset moves.
  writer.GetRootStruct().DeleteField("Creature List");
  writer.GetRootStruct().DeleteField("Long");
  Struct edited = SampleTree();
  edited.fields.erase(edited.fields.begin() + 3);
  edited.fields.erase(edited.fields.begin());
  EXPECT_EQ(WriteToMemory(writer, 0, kWriteFlagSequentialize), gfftest::Encode(edited));
}

TEST_F(GffSerializerTest, LabelsOfOtherTreesCostAWriteNothing) {
  // A run's label table keeps every label any of its trees has used. A
  // write sized to the whole table would take minutes for these writes.
  constexpr std::uint32_t kOtherLabels = 2000000;
  constexpr int kWrites = 100000;
  const auto labels = std::make_shared<GffLabelTable>();
  GffLabelTable& table = *labels;
  char label[16] = {'o', 't', 'h', 'e', 'r'};
  for (std::uint32_t i = 0; i < kOtherLabels; ++i) {
    std::memcpy(label + 8, &i, sizeof(i));
    table.Intern(label);
  }
  ASSERT_GE(table.size(), kOtherLabels);

  GffReader& reader = OpenBytes(gfftest::Encode(MakeStruct(0, {gfftest::Byte("A", 7)})));
  GffWriter writer(labels);
  writer.InitializeFromReader(reader);
  const Bytes expected = WriteToMemory(writer, 0, kWriteFlagSequentialize);
  ASSERT_EQ(expected, gfftest::Encode(MakeStruct(0, {gfftest::Byte("A", 7)})));
  Bytes bytes;
  for (int i = 0; i < kWrites; ++i) {
    bytes.clear();
    GffWriteContext context(&bytes);
    writer.Write(context, 0, kWriteFlagSequentialize);
  }
  EXPECT_EQ(bytes, expected);
}

TEST_F(GffSerializerTest, TreeOfManyLabelsNumbersEachOnce) {
  // More distinct labels than the numbering starts with, each used twice.
  constexpr int kLabels = 5000;
  std::vector<gfftest::Field> fields;
  for (int i = 0; i < kLabels; ++i) fields.push_back(gfftest::Dword("L" + std::to_string(i), i));
  Struct child = MakeStruct(3, fields);
  fields.push_back(gfftest::StructField("Child", child));
  const Struct root = MakeStruct(0, fields);
  GffReader& reader = OpenBytes(gfftest::Encode(root));
  GffWriter writer;
  writer.InitializeFromReader(reader);
  EXPECT_EQ(WriteToMemory(writer, 0, kWriteFlagSequentialize), gfftest::Encode(root));
}

TEST_F(GffSerializerTest, FinishedBytesAreTheSameWhateverTheWindows) {
  // Windows smaller than every block, so that each block is written in
  // parts, one ending exactly at a block's end, and large ones that hold
  // whole blocks (every block of the sample, some of the large tree). A
  // window asked for below an entry's size holds one entry.
  std::vector<Struct> creatures;
  for (int i = 0; i < 2000; ++i) {
    creatures.push_back(
        MakeStruct(4, {gfftest::ExoString("Tag", "creature_" + std::to_string(i)),
                       gfftest::Dword("Id", static_cast<std::uint32_t>(i)),
                       gfftest::ListField("ItemList", {MakeStruct(0, {gfftest::Byte("Slot", 1)})}),
                       gfftest::Byte("L" + std::to_string(i % 300), 1)}));
  }
  const Struct trees[] = {SampleTree(),
                          MakeStruct(0, {gfftest::ListField("Creature List", creatures)})};
  const std::size_t windows[] = {1, 12, 24, 1200, 12 * 1024, GffSerializer::kWindowSize};
  int file_number = 0;
  for (const Struct& tree : trees) {
    GffReader& source = OpenBytes(gfftest::Encode(tree));
    GffWriter writer;
    writer.InitializeFromReader(source);
    for (bool sequentialize : {false, true}) {
      std::vector<GffStructNode*> order;
      writer.GetRootStruct().node()->type = kGffRootStructType;
      gfftest::EncodeOptions options;
      options.file_type = "GIT ";
      if (!sequentialize) {
        options.order = {Block::kLabels,  Block::kFieldData,   Block::kFieldIndices,
                         Block::kStructs, Block::kListIndices, Block::kFields};
      }
      const Bytes streamed = gfftest::Encode(tree, options);
      for (std::size_t window : windows) {
        SCOPED_TRACE(testing::Message() << "window " << window << " sequentialize " << sequentialize
                                        << " size " << streamed.size());
        GffSerializer serializer(writer.GetRootStruct().node(), *writer.labels(), &order,
                                 GffFourCC("GIT "));
        Bytes memory;
        GffWriteContext memory_context(&memory);
        serializer.WriteFinished(memory_context, sequentialize, window);
        EXPECT_EQ(memory, streamed);

        const std::string path = dir_.Join("finished" + std::to_string(file_number++));
        platform::OsFile file = platform::CreateForWrite(path, true);
        ASSERT_NE(file, platform::kInvalidFile);
        GffWriteContext file_context(file);
        serializer.WriteFinished(file_context, sequentialize, window);
        platform::CloseFile(file);
        EXPECT_EQ(testfs::ReadFile(path), streamed);
      }
    }
  }
}

TEST_F(GffSerializerTest, SerializersAliveTogetherNumberLabelsApart) {
  // Two trees of one label table whose labels come in opposite orders, laid
  // out at once on one thread: each keeps its own LabelIndex values.
  const Struct first =
      MakeStruct(0, {gfftest::Byte("X", 1), gfftest::Byte("Y", 2),
                     gfftest::ListField("L", {MakeStruct(1, {gfftest::Byte("X", 3)})})});
  const Struct second =
      MakeStruct(0, {gfftest::Byte("Y", 4), gfftest::Byte("Z", 5), gfftest::Byte("X", 6)});
  GffWriter first_writer;
  first_writer.InitializeFromReader(OpenBytes(gfftest::Encode(first)));
  GffWriter second_writer(first_writer.labels());
  second_writer.InitializeFromReader(OpenBytes(gfftest::Encode(second)));
  for (GffWriter* writer : {&first_writer, &second_writer})
    writer->GetRootStruct().node()->type = kGffRootStructType;

  std::vector<GffStructNode*> first_order;
  std::vector<GffStructNode*> second_order;
  Bytes first_bytes;
  Bytes second_bytes;
  {
    GffSerializer outer(first_writer.GetRootStruct().node(), *first_writer.labels(), &first_order,
                        GffFourCC("GFF "));
    {
      GffSerializer inner(second_writer.GetRootStruct().node(), *second_writer.labels(),
                          &second_order, GffFourCC("GFF "));
      GffWriteContext first_context(&first_bytes);
      outer.WriteFinished(first_context, true);
      GffWriteContext second_context(&second_bytes);
      inner.WriteFinished(second_context, true);
    }
    // The inner one's numbering, given back, is no longer the outer one's.
    GffSerializer next(second_writer.GetRootStruct().node(), *second_writer.labels(), &second_order,
                       GffFourCC("GFF "));
    Bytes again;
    GffWriteContext first_again(&again);
    outer.WriteFinished(first_again, true);
    EXPECT_EQ(again, first_bytes);
  }
  EXPECT_EQ(first_bytes, gfftest::Encode(first));
  EXPECT_EQ(second_bytes, gfftest::Encode(second));
}

// ---------------------------------------------------------------------------
// Sizes that do not fit the format

TEST(GffLayoutTest, RefusesSizesBeyondThirtyTwoBits) {
  struct Case {
    const char* name;
    GffBlockSizes sizes;
    bool fits;
  };
  auto sizes = [](std::uint64_t structs, std::uint64_t fields, std::uint64_t labels,
                  std::uint64_t data, std::uint64_t indices, std::uint64_t lists) {
    GffBlockSizes s;
    s.struct_count = structs;
    s.field_count = fields;
    s.label_count = labels;
    s.field_data_count = data;
    s.field_indices_count = indices;
    s.list_indices_count = lists;
    return s;
  };
  const Case cases[] = {
      {"small", sizes(1, 1, 1, 0, 0, 0), true},
      {"file ends at the last byte", sizes(1, 0, 0, 0xFFFFFFFFull - 68, 0, 0), true},
      {"file one byte longer", sizes(1, 0, 0, 0xFFFFFFFFull - 67, 0, 0), false},
      {"12 x StructCount wraps", sizes(0x15555556ull, 0, 0, 0, 0, 0), false},
      {"16 x LabelCount wraps", sizes(1, 0, 0x10000000ull, 0, 0, 0), false},
      {"fields end past 4 GiB", sizes(1, 0x15555550ull, 0, 16, 0, 0), false},
      {"field data count", sizes(1, 0, 0, 0x100000000ull, 0, 0), false},
      {"list indices count", sizes(1, 0, 0, 0, 0, 0x100000000ull), false},
  };
  for (const Case& c : cases) {
    for (bool sequentialized : {false, true}) {
      SCOPED_TRACE(c.name);
      const std::string error =
          FailureOf([&] { LayOutGffHeader(GffFourCC("GFF "), c.sizes, sequentialized); });
      EXPECT_EQ(error, c.fits ? "(no error)" : "GFF file is too large.");
    }
  }
  const GffHeader h = LayOutGffHeader(0, sizes(2, 3, 4, 5, 8, 12), true);
  EXPECT_EQ(h.struct_offset, 56u);
  EXPECT_EQ(h.field_offset, 80u);
  EXPECT_EQ(h.label_offset, 116u);
  EXPECT_EQ(h.field_data_offset, 180u);
  EXPECT_EQ(h.field_indices_offset, 185u);
  EXPECT_EQ(h.list_indices_offset, 193u);
}

// ---------------------------------------------------------------------------
// The write context

TEST_F(GffSerializerTest, MemoryContext) {
  Bytes buffer;
  GffWriteContext context(&buffer);
  context.Write("abcd", 4);
  context.SeekOffset(0x100000002ull, "ignored");  // the low 32 bits
  // Writing from position 2 overwrites "cd" and then extends the buffer by one byte, so a write
  // may lie partly over old bytes and partly past them.
  context.Write("XYZ", 3);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "abXYZ");
  context.Write("", 0);
  context.SeekOffset(1, "x");
  char out[4] = {};
  context.Read(out, 3);
  EXPECT_EQ(std::string(out, 3), "bXY");
  // The position is 4 after the read of three bytes, and one byte is left of five, so a read of
  // two must fail instead of returning a short result.
  EXPECT_EQ(FailureOf([&] { context.Read(out, 2); }),
            "GffWriteContext::Read read past the end of stream.");
  context.Read(out, 0);
  // Seeking far past the end is allowed and does not grow the buffer. The next read or write of
  // two bytes would carry the position past 32 bits, and that is reported ahead of the end of the
  // stream.
  context.SeekOffset(0xFFFFFFFFull, "x");
  EXPECT_EQ(FailureOf([&] { context.Read(out, 2); }),
            "GffWriteContext::Read encountered read pointer overflow.");
  EXPECT_EQ(FailureOf([&] { context.Write(out, 2); }),
            "GffWriteContext::Write encountered write pointer overflow.");
  EXPECT_EQ(buffer.size(), 5u);

  // A positioned write leaves the position where it was and fills a gap
  // with zeros.
  context.SeekOffset(1, "x");
  context.WriteAt(7, "gh", 2);
  context.WriteAt(0, "A", 1);
  // Lands at position 1, where the last seek left it, which shows that neither WriteAt moved it.
  context.Write("Q", 1);
  EXPECT_EQ(buffer, (Bytes{'A', 'Q', 'X', 'Y', 'Z', 0, 0, 'g', 'h'}));
  // Even one byte is refused here, because the end of the write, 0xFFFFFFFF + 1, does not fit in
  // 32 bits.
  EXPECT_EQ(FailureOf([&] { context.WriteAt(0xFFFFFFFFull, "x", 1); }),
            "GffWriteContext::Write encountered write pointer overflow.");
}

TEST_F(GffSerializerTest, FileContext) {
  const std::string path = dir_.Join("ctx");
  testfs::WriteFile(path, std::string("abc"));
  platform::OsFile readable = platform::OpenForRead(path);
  GffWriteContext reading(readable);
  char out[8];
  EXPECT_EQ(FailureOf([&] { reading.Read(out, 8); }),
            "GffWriteContext::Read read less than the required count of bytes.");
  EXPECT_EQ(FailureOf([&] { reading.Write("x", 1); }),
            "GffWriteContext::Write failed to write to file.");
  EXPECT_EQ(FailureOf([&] { reading.WriteAt(1, "x", 1); }),
            "GffWriteContext::Write failed to write to file.");
  // The refused write carries the system's words, which the lines that
  // report a file not written give instead of the stream's message.
  try {
    reading.Write("x", 1);
    ADD_FAILURE() << "wrote to a file open only for reading";
  } catch (const RuntimeError& error) {
    EXPECT_FALSE(error.system_reason().empty());
    EXPECT_EQ(ReasonText(error), error.system_reason());
    EXPECT_EQ(ErrorText(error), "GffWriteContext::Write failed to write to file.");
  }
  platform::CloseFile(readable);

  platform::OsFile writable = platform::CreateForWrite(path, false);
  GffWriteContext writing(writable);
  writing.Write("hello", 5);
  writing.SeekOffset(1, "x");
  writing.Write("E", 1);
  writing.WriteAt(4, "O", 1);
  writing.Write("L", 1);
  EXPECT_EQ(FailureOf([&] { writing.Read(out, 1); }),
            "GffWriteContext::Read failed to read from file.");
  platform::CloseFile(writable);
  EXPECT_EQ(testfs::ReadFile(path), (Bytes{'h', 'E', 'L', 'l', 'O'}));

  GffWriteContext closed(platform::kInvalidFile);
  const std::string description(80, 'd');
  const std::string message = FailureOf([&] { closed.SeekOffset(0, description.c_str()); });
  EXPECT_EQ(message, ("SeekOffset( " + description).substr(0, 63));

  GffWriteContext inert;
  inert.Write("x", 1);
  inert.Read(out, 1);
  inert.SeekOffset(5, "x");
}

// A file of many megabytes is sent on its way to the device as it is
// written; that must leave the file pointer and every byte where they were.
TEST_F(GffSerializerTest, FileContextWritesALargeFileWhole) {
  constexpr std::uint32_t kPiece = 1u << 20;
  constexpr std::uint32_t kPieces = 24;
  Bytes expected(std::size_t{kPiece} * kPieces);
  // The low byte of i * 131 repeats every 256 bytes, so without the second term all the 1 MiB
  // pieces would be equal. Mixing in the piece number, 0 to 23, makes a piece written to the wrong
  // place visible.
  for (std::size_t i = 0; i < expected.size(); ++i)
    expected[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 20));
  const std::string path = dir_.Join("large");
  platform::OsFile file = platform::CreateForWrite(path, false);
  ASSERT_NE(file, platform::kInvalidFile);
  GffWriteContext context(file);
  // The first half through the file pointer, the second by offset from the
  // end backwards, then the piece between them through the pointer again.
  for (std::uint32_t piece = 0; piece < kPieces / 2; ++piece)
    context.Write(expected.data() + std::size_t{piece} * kPiece, kPiece);
  for (std::uint32_t piece = kPieces - 1; piece > kPieces / 2; --piece)
    context.WriteAt(std::uint64_t{piece} * kPiece, expected.data() + std::size_t{piece} * kPiece,
                    kPiece);
  // Piece 12 follows pieces 0 to 11 through the file pointer, so it lands correctly only if the
  // eleven positioned writes in between left the pointer at 12 MiB.
  context.Write(expected.data() + std::size_t{kPieces / 2} * kPiece, kPiece);
  platform::CloseFile(file);
  EXPECT_EQ(testfs::ReadFile(path), expected);
}

// ---------------------------------------------------------------------------
// Commit

class CommitTest : public GffSerializerTest {
 protected:
  // Puts a known old file at the target, so a test can tell a replaced file from an untouched one.
  void SetUp() override {
    GffReader& source = OpenBytes(gfftest::Encode(SampleTree()));
    writer_.InitializeFromReader(source);
    target_ = dir_.Join("module/area.git");
    testfs::WriteFile(target_, std::string("old contents"));
  }
  // Lists the whole target directory, so a temporary file left behind by a commit shows up as an
  // extra name.
  std::vector<std::string> Names() { return testfs::ListNames(dir_.Join("module")); }

  GffWriter writer_;
  std::string target_;
};

TEST_F(CommitTest, ReplacesTheFileAndKeepsItsPermissions) {
  namespace fs = std::filesystem;
  fs::permissions(target_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(writer_.Commit(target_, GffFourCC("GIT "), kWriteFlagSequentialize));
  EXPECT_EQ(testfs::ReadFile(target_),
            WriteToMemory(writer_, GffFourCC("GIT "), kWriteFlagSequentialize));
  EXPECT_EQ(fs::status(target_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(), std::vector<std::string>{"area.git"});

  // A new file is created as well.
  ASSERT_TRUE(
      writer_.Commit(dir_.Join("module/new.git"), GffFourCC("GIT "), kWriteFlagSequentialize));
  EXPECT_EQ(Names(), (std::vector<std::string>{"area.git", "new.git"}));
}

TEST_F(CommitTest, LargeTreeCommitsTheBytesWriteProduces) {
  // Several hundred kilobytes, so every block crosses the chunks a commit
  // writes in.
  std::vector<Struct> creatures;
  for (int i = 0; i < 3000; ++i) {
    creatures.push_back(MakeStruct(
        4, {gfftest::ExoString("Tag", "creature_" + std::to_string(i) + std::string(40, 'x')),
            gfftest::Dword("Id", static_cast<std::uint32_t>(i)),
            gfftest::ResRefField("TemplateResRef", "c_" + std::to_string(i % 97)),
            gfftest::ListField("ItemList", {MakeStruct(0, {gfftest::Byte("Slot", 1)})})}));
  }
  GffReader& source =
      OpenBytes(gfftest::Encode(MakeStruct(0, {gfftest::ListField("Creature List", creatures)})));
  GffWriter writer;
  writer.InitializeFromReader(source);
  for (std::uint32_t flags : {0u, kWriteFlagSequentialize}) {
    SCOPED_TRACE(flags);
    ASSERT_TRUE(writer.Commit(target_, GffFourCC("GIT "), flags));
    const Bytes expected = WriteToMemory(writer, GffFourCC("GIT "), flags);
    ASSERT_GT(expected.size(), 300000u);
    EXPECT_EQ(testfs::ReadFile(target_), expected);
  }
}

// A tree without a field has empty blocks: nothing may be copied from or
// into them (under the undefined-behaviour checker, a copy of no bytes from
// no buffer is a fault).
TEST_F(CommitTest, EmptyTreeCommitsTheBytesWriteProduces) {
  GffWriter writer;
  for (std::uint32_t flags : {0u, kWriteFlagSequentialize}) {
    SCOPED_TRACE(flags);
    ASSERT_TRUE(writer.Commit(target_, GffFourCC("GIT "), flags));
    EXPECT_EQ(testfs::ReadFile(target_), WriteToMemory(writer, GffFourCC("GIT "), flags));
  }
}

TEST_F(CommitTest, MissingDirectoryFailsAndCreatesNothing) {
  EXPECT_FALSE(
      writer_.Commit(dir_.Join("absent/area.git"), GffFourCC("GIT "), kWriteFlagSequentialize));
  EXPECT_FALSE(testfs::Exists(dir_.Join("absent")));
}

TEST_F(CommitTest, TreeTooLargeForTheFormatLeavesTheOldFile) {
  // A node shared by 66,001 list elements is laid out once per element:
  // 4.3 GB of field data from 64 KiB in memory.
  GffWriter writer;
  GffWriterStruct shared = writer.GetRootStruct().AppendListElement("L", 0);
  bool created = false;
  GffFieldNode& big = shared.FindOrAddField(kGffVoid, "Big", &created);
  big.SetFlags(kFieldHasData | kFieldIsComplex);
  GffArena& arena = shared.node()->arena();
  big.ResizeData(arena, 65536);
  GffFieldNode& list = writer.GetRootStruct().GetOrCreateList("L");
  const SharedRef<GffStructNode> node = list.List()[0];
  for (int i = 0; i < 66000; ++i) list.List().push_back(arena, node);
  const Bytes old_contents = testfs::ReadFile(target_);
  EXPECT_FALSE(writer.Commit(target_, GffFourCC("GIT "), kWriteFlagSequentialize));
  EXPECT_EQ(testfs::ReadFile(target_), old_contents);
  EXPECT_EQ(Names(), std::vector<std::string>{"area.git"});
  Bytes memory;
  GffWriteContext context(&memory);
  EXPECT_EQ(FailureOf([&] { writer.Write(context, 0, 0); }), "GFF file is too large.");
  EXPECT_TRUE(memory.empty());
}

TEST_F(CommitTest, WriteFailingHalfWayLeavesTheOldFile) {
  // The file size limit makes the write of the temporary file fail part of
  // the way through, as a full disk would.
  const Bytes expected = testfs::ReadFile(target_);
  ASSERT_GT(WriteToMemory(writer_, 0, kWriteFlagSequentialize).size(), 1024u);
  bool committed = false;
  {
    testsys::ScopedFileSizeLimit limit(512);
    if (!limit.active()) GTEST_SKIP() << "the system has no file size limit";
    committed = writer_.Commit(target_, GffFourCC("GIT "), kWriteFlagSequentialize);
  }
  EXPECT_FALSE(committed);
  EXPECT_EQ(testfs::ReadFile(target_), expected);
  EXPECT_EQ(Names(), std::vector<std::string>{"area.git"});
  // Once there is room again the same tree commits.
  EXPECT_TRUE(writer_.Commit(target_, GffFourCC("GIT "), kWriteFlagSequentialize));
}

}  // namespace

}  // namespace kestrane
