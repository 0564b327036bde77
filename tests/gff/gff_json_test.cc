// The JSON form of GFF: reading it into the bytes the GFF reader reads,
// writing it in the form source trees keep, and rewriting a file so that
// only the values that changed change.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/hash_map.h"
#include "gff/gff_format.h"
#include "gff/gff_json_bytes.h"
#include "gff/gff_json_reader.h"
#include "gff/gff_json_text.h"
#include "gff/gff_json_writer.h"
#include "gff/gff_reader.h"
#include "support/gff/gff_encoder.h"
#include "support/gff/gff_json_encoder.h"

namespace kestrane {
namespace {

std::string Utf8(char32_t c) {
  std::string out;
  AppendUtf8(c, &out);
  return out;
}

TEST(GffJsonTextTest, EveryByteSurvivesUtf8AndBack) {
  struct Case {
    unsigned char byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0xE9, "\xC3\xA9"}, {0xEA, "\xC3\xAA"}, {0xE8, "\xC3\xA8"}, {0x80, "\xE2\x82\xAC"},
      {0x81, "\xC2\x81"}, {0x8A, "\xC5\xA0"}, {0x8D, "\xC2\x8D"}, {0x92, "\xE2\x80\x99"},
      {0x9D, "\xC2\x9D"}, {0x9F, "\xC5\xB8"}, {0x41, "A"}};
  for (const Case& c : cases) {
    std::string out;
    AppendJsonStringText(std::string(1, static_cast<char>(c.byte)), false, &out);
    EXPECT_EQ(out, c.utf8) << int{c.byte};
  }
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t code_point = Windows1252ToCodePoint(static_cast<unsigned char>(byte));
    EXPECT_EQ(CodePointToWindows1252(code_point), byte) << byte;
    EXPECT_TRUE(IsValidUtf8(Utf8(code_point))) << byte;
  }
  // A converter that took the text for Latin-1 wrote C1 characters.
  EXPECT_EQ(CodePointToWindows1252(0x80), 0x80);
  EXPECT_EQ(CodePointToWindows1252(0x92), 0x92);
  EXPECT_EQ(CodePointToWindows1252(0x4E2D), '?');
}

TEST(GffJsonTextTest, ControlBytesQuotesAndBackslashesAreEscaped) {
  std::string out;
  AppendJsonStringText(std::string("a\"b\\c\n\r\t\b\f\x01\x1f", 12), false, &out);
  EXPECT_EQ(out, "a\\\"b\\\\c\\n\\r\\t\\b\\f\\u0001\\u001f");
  out.clear();
  AppendJsonStringText("ch\xE2teau", true, &out);
  EXPECT_EQ(out, "ch\xE2teau");
}

TEST(GffJsonTextTest, ValidUtf8IsToldFromOtherBytes) {
  EXPECT_TRUE(IsValidUtf8("plain"));
  EXPECT_TRUE(IsValidUtf8("ch\xC3\xA2teau \xE2\x82\xAC \xF0\x9F\x98\x80"));
  for (const char* bad :
       {"ch\xE2teau", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC3", "\xE2\x82", "\x80"}) {
    EXPECT_FALSE(IsValidUtf8(bad)) << bad;
  }
}

// Long ASCII runs are looked through many bytes at a time: a byte that is
// not ASCII is found in every place of such a run.
TEST(GffJsonTextTest, EveryPlaceInALongRunIsLookedAt) {
  for (std::size_t length : {7u, 8u, 31u, 32u, 33u, 64u, 71u}) {
    for (std::size_t at = 0; at < length; ++at) {
      std::string bad(length, 'a');
      bad[at] = '\x80';
      EXPECT_FALSE(IsValidUtf8(bad)) << length << " " << at;
      std::string good(length, 'a');
      good.insert(at, "\xC3\xA2");
      EXPECT_TRUE(IsValidUtf8(good)) << length << " " << at;
      std::string cut(length, 'a');
      cut[at] = '\xE2';
      EXPECT_FALSE(IsValidUtf8(cut + "\x82")) << length << " " << at;
    }
  }
}

// Each type name reads as its type; a name one letter longer, with another
// last letter or a letter in another case is no type.
TEST(GffJsonTypeNameTest, EachNameReadsAsItsTypeAndNoNearNameDoes) {
  std::uint32_t read = 99;
  EXPECT_FALSE(GffJsonTypeFromName("", &read));
  for (std::uint32_t type = 0; type <= kGffList; ++type) {
    const std::string name = GffJsonTypeName(type);
    EXPECT_TRUE(GffJsonTypeFromName(name, &read)) << name;
    EXPECT_EQ(read, type) << name;
    std::string last = name;
    last.back() = '!';
    std::string upper_first = name;
    upper_first.front() = static_cast<char>(upper_first.front() - 'a' + 'A');
    std::string upper_middle = name;
    upper_middle[name.size() / 2] = static_cast<char>(upper_middle[name.size() / 2] - 'a' + 'A');
    for (const std::string& other : {name + "_", name + name, last, upper_first, upper_middle}) {
      EXPECT_FALSE(GffJsonTypeFromName(other, &read)) << other;
    }
  }
}

// One field of every type the form names.
const char kEveryType[] = R"({
  "__data_type": "UTC ",
  "AByte": {
    "type": "byte",
    "value": 255
  },
  "AChar": {
    "type": "char",
    "value": -128
  },
  "ADouble": {
    "type": "double",
    "value": 9.5652
  },
  "ADword": {
    "type": "dword",
    "value": 4294967295
  },
  "ADword64": {
    "type": "dword64",
    "value": 18446744073709551615
  },
  "AFloat": {
    "type": "float",
    "value": -5.2220457e-06
  },
  "AInt": {
    "type": "int",
    "value": -2147483648
  },
  "AInt64": {
    "type": "int64",
    "value": -9223372036854775808
  },
  "AList": {
    "type": "list",
    "value": [
      {
        "__struct_id": 7,
        "Inner": {
          "type": "word",
          "value": 65535
        }
      },
      {
        "__struct_id": 8
      }
    ]
  },
  "ALocString": {
    "id": 9078,
    "type": "cexolocstring",
    "value": {
      "0": "Door",
      "2": "Porte é"
    }
  },
  "AResRef": {
    "type": "resref",
    "value": "guard01"
  },
  "AShort": {
    "type": "short",
    "value": -32768
  },
  "AString": {
    "type": "cexostring",
    "value": "Fête \"x\"\n"
  },
  "AStruct": {
    "__struct_id": 100,
    "type": "struct",
    "value": {
      "__struct_id": 100,
      "MusicDay": {
        "type": "int",
        "value": 3
      }
    }
  },
  "AVoid": {
    "type": "void",
    "value": "\u0000\u0001ÿ"
  }
}
)";

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

TEST(GffJsonReaderTest, EveryTypeGivesTheBytesOfTheBinaryForm) {
  using namespace gfftest;
  Struct list_a{7, {Word("Inner", 65535)}};
  Struct list_b{8, {}};
  Struct area_properties{100, {Int("MusicDay", 3)}};
  float a_float;
  a_float = -5.2220457e-06f;
  Struct root{
      0xFFFFFFFF,
      {Byte("AByte", 255), RawField(kGffChar, "AChar", Bytes({0x80})), Double("ADouble", 9.5652),
       Dword("ADword", 4294967295u), Dword64("ADword64", 18446744073709551615ull),
       Float("AFloat", a_float), Int("AInt", INT32_MIN),
       RawField(kGffInt64, "AInt64", Bytes({0, 0, 0, 0, 0, 0, 0, 0x80})),
       ListField("AList", {list_a, list_b}),
       LocString("ALocString", 9078, {{0, "Door"}, {2, "Porte \xE9"}}),
       ResRefField("AResRef", "guard01"), RawField(kGffShort, "AShort", Bytes({0x00, 0x80})),
       ExoString("AString", "F\xEAte \"x\"\n"), StructField("AStruct", area_properties),
       Void("AVoid", {0, 1, 0xFF})}};
  EncodeOptions options;
  options.file_type = "UTC ";
  const std::vector<std::uint8_t> expected = Encode(root, options);
  // The fixtures' own JSON printer agrees with the text.
  EXPECT_EQ(gfftest::GffToJson(expected), kEveryType);
  const std::vector<std::uint8_t> bytes = GffJsonTextToGffBytes(kEveryType);
  ASSERT_EQ(bytes.size(), expected.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_EQ(int{bytes[i]}, int{expected[i]}) << "at byte " << i;
  }
}

// White space between tokens, of any kind and any length, and at the end of
// the text: the same fields.
TEST(GffJsonReaderTest, WhiteSpaceOfAnyKindAndLengthReadsAsTheSameFields) {
  const std::vector<std::uint8_t> expected = GffJsonTextToGffBytes(kEveryType);
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
    return text;
  };
  std::vector<std::string> texts;
  for (std::size_t indent = 0; indent <= 17; ++indent) {
    texts.push_back(replaced(kEveryType, "  ", std::string(indent, ' ')));
    texts.push_back(std::string(kEveryType) + std::string(indent, ' '));
    texts.push_back(std::string(indent, ' ') + "\n" + kEveryType);
  }
  texts.push_back(replaced(kEveryType, "\n", "\r\n"));
  texts.push_back(replaced(kEveryType, "  ", "\t"));
  texts.push_back(replaced(kEveryType, "  ", "  \t        \r\n         "));
  texts.push_back(replaced(kEveryType, "\n", ""));
  for (const std::string& text : texts) {
    EXPECT_EQ(GffJsonTextToGffBytes(text), expected) << text;
  }
}

// The structs of a list with the same labels in other places, a label twice
// in one struct and structs of other sizes (each struct's members in the
// form's order): the binary form's fields and values.
TEST(GffJsonReaderTest, LabelsInAnyPlaceOfAListsStructsGiveTheBinaryBytes) {
  using namespace gfftest;
  const std::vector<Struct> elements = {
      {1, {Int("A", 1), Int("B", 2)}},
      {1, {Int("B", 3), Int("C", 4)}},
      {1, {Int("A", 5), Int("A", 6), Int("C", 7)}},
      {2, {Int("C", 8)}},
      {3, {Int("A", 9), Int("Ab", 10), Int("B", 11), Int("D", 12)}},
      {1, {Int("A", 13), Int("B", 14)}},
  };
  const Struct root{0xFFFFFFFF, {ListField("L", elements), Int("A", 15)}};
  EncodeOptions options;
  options.file_type = "GIT ";
  const std::vector<std::uint8_t> expected = Encode(root, options);
  const std::vector<std::uint8_t> bytes = GffJsonTextToGffBytes(GffToJson(expected));
  GffReader reader(bytes.data(), bytes.size(), nullptr);
  GffReader expected_reader(expected.data(), expected.size(), nullptr);
  EXPECT_TRUE(
      GffJsonStructsEqual(GffJsonFromReader(reader).root, GffJsonFromReader(expected_reader).root));
}

// A string's text is looked through many bytes at a time: an escape, a
// UTF-8 letter or a raw Windows-1252 byte in every place of strings of
// several lengths reads as its byte, and a string cut off anywhere is
// refused.
TEST(GffJsonReaderTest, EveryPlaceOfAStringIsLookedAt) {
  struct Special {
    const char* text;  // as the JSON file holds it
    char byte;         // as the game's text holds it
  };
  const Special specials[] = {
      {"\\\"", '"'}, {"\\\\", '\\'}, {"\\u00e9", '\xE9'}, {"\xC3\xA9", '\xE9'}, {"\xE9", '\xE9'},
  };
  const std::string head =
      "{\"__data_type\": \"UTC \", \"S\": {\"type\": \"cexostring\", \"value\": \"";
  for (std::size_t length = 1; length <= 20; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const Special& special : specials) {
        std::string value(length, 'a');
        std::string text = value;
        text.replace(at, 1, special.text);
        value[at] = special.byte;
        gfftest::EncodeOptions options;
        options.file_type = "UTC ";
        const std::vector<std::uint8_t> expected =
            gfftest::Encode(gfftest::Struct{0xFFFFFFFF, {gfftest::ExoString("S", value)}}, options);
        EXPECT_EQ(GffJsonTextToGffBytes(head + text + "\"}}\n"), expected)
            << length << " " << at << " " << special.text;
      }
    }
    EXPECT_THROW(GffJsonTextToGffBytes(head + std::string(length, 'a')), std::exception) << length;
  }
}

TEST(GffJsonReaderTest, ReadsBackWhatTheWriterWrites) {
  const GffJsonDocument document = ReadGffJson(kEveryType);
  EXPECT_FALSE(document.raw_bytes);
  EXPECT_EQ(WriteGffJson(document, false), kEveryType);
}

TEST(GffJsonReaderTest, GffFileReadsAsTheSameDocument) {
  const std::vector<std::uint8_t> bytes = GffJsonTextToGffBytes(kEveryType);
  GffReader reader(bytes.data(), bytes.size(), nullptr);
  const GffJsonDocument from_gff = GffJsonFromReader(reader);
  EXPECT_EQ(from_gff.file_type, "UTC ");
  EXPECT_TRUE(GffJsonStructsEqual(from_gff.root, ReadGffJson(kEveryType).root));
  EXPECT_EQ(WriteGffJson(from_gff, false), kEveryType);
}

TEST(GffJsonReaderTest, TextIsUtf8WhenValidAndRawBytesOtherwise) {
  struct Case {
    std::string json_value;
    std::string expected;
  };
  const Case cases[] = {
      {"\"ch\xC3\xA2teau \xE2\x82\xAC\"", "ch\xE2teau \x80"},
      {"\"ch\xE2teau \x80\"", "ch\xE2teau \x80"},  // not UTF-8: the bytes as they are
      {"\"\\u00e9\\u00ea\\u00e8\\u20ac\\u0081\"", "\xE9\xEA\xE8\x80\x81"},
      {"\"\\ud83d\\ude00 \\u4e2d\"", "? ?"},
      {"\"tab\there\"", "tab\there"},  // a raw control byte is no reason to fail
  };
  for (const Case& c : cases) {
    const std::string text =
        "{\"__data_type\": \"ARE \", \"Tag\": {\"type\": \"cexostring\", "
        "\"value\": " +
        c.json_value + "}}";
    const GffJsonDocument document = ReadGffJson(text);
    ASSERT_EQ(document.root.fields.size(), 1u);
    EXPECT_EQ(document.root.fields[0].text, c.expected) << c.json_value;
  }
}

TEST(GffJsonReaderTest, StrRefStandsBesideTypeOrInsideTheValue) {
  for (
      const char* text :
      {R"({"__data_type": "ARE ", "Name": {"id": 9078, "type": "cexolocstring", "value": {"0": "Door"}}})",
       R"({"__data_type": "ARE ", "Name": {"type": "cexolocstring", "value": {"id": 9078, "0": "Door"}}})",
       R"({"__data_type": "ARE ", "Name": {"value": {"0": "Door"}, "type": "cexolocstring", "id": 9078}})"}) {
    const GffJsonDocument document = ReadGffJson(text);
    ASSERT_EQ(document.root.fields.size(), 1u) << text;
    EXPECT_EQ(document.root.fields[0].bits, 9078u) << text;
    ASSERT_EQ(document.root.fields[0].substrings.size(), 1u) << text;
    EXPECT_EQ(document.root.fields[0].substrings[0].second, "Door") << text;
  }
}

TEST(GffJsonReaderTest, BadInputNamesLineColumnAndWhatWasWrong) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string head = "{\n  \"__data_type\": \"GIT \",\n  \"F\": ";
  const Case cases[] = {
      {"", "line 1, column 1: expected '{'"},
      {"{\"__data_type\": \"GIT \"", "line 1, column 23: expected ',' or '}'"},
      {"{\"F\": {\"type\": \"int\", \"value\": 1}}", "line 1, column 1: no \"__data_type\" member"},
      {head + "{\"value\": 1}}", "line 3, column 8: field \"F\" has no \"type\""},
      {head + "{\"type\": \"int\"}}", "line 3, column 8: field \"F\" has no \"value\""},
      {head + "{\"type\": \"integer\", \"value\": 1}}",
       "line 3, column 17: unknown field type \"integer\""},
      {head + "{\"type\": \"int\", \"value\": \"1\"}}", "line 3, column 33: expected a number"},
      {head + "{\"type\": \"byte\", \"value\": 256}}",
       "line 3, column 34: number 256 out of range for a field of type byte"},
      {head + "{\"type\": \"dword\", \"value\": -1}}",
       "line 3, column 35: number -1 out of range for a field of type dword"},
      {head + "{\"type\": \"int\", \"value\": 1.5}}",
       "line 3, column 33: not an integer for a field of type int"},
      {head + "{\"type\": \"int\", \"value\": 1e5}}",
       "line 3, column 33: not an integer for a field of type int"},
      {head + "{\"type\": \"dword64\", \"value\": 10E-1}}",
       "line 3, column 37: not an integer for a field of type dword64"},
      {head + "{\"type\": \"float\", \"value\": 1e39}}",
       "line 3, column 35: number 1e39 out of range for a float"},
      {head + "{\"type\": \"list\", \"value\": {}}}",
       "line 3, column 34: expected an array for a list field"},
      {"{\"__data_type\": \"GIT \", \"SeventeenLetters!\": {\"type\": \"int\", \"value\": 1}}",
       "line 1, column 25: label \"SeventeenLetters!\" is longer than 16 bytes"},
      {"{\"__data_type\": \"GIT \", \"A\\u0000B\": {\"type\": \"int\", \"value\": 1}}",
       "line 1, column 25: a label with a zero byte"},
      {head + "{\"type\": \"int\", \"value\": 1}} x",
       "line 3, column 37: text after the document's object"},
      {head + "{\"type\": \"cexostring\", \"value\": \"abc}}", "unterminated string"},
  };
  for (const Case& c : cases) {
    try {
      ReadGffJson(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << error.what() << "\nexpected: " << c.message;
    }
  }
}

TEST(GffJsonReaderTest, NestingBeyondTheLimitIsRefused) {
  std::string text = "{\"__data_type\": \"GFF \"";
  std::string close;
  for (int i = 0; i <= kGffJsonMaxDepth; ++i) {
    text += ", \"S\": {\"type\": \"struct\", \"value\": {\"__struct_id\": 0";
    close += "}}";
  }
  text += close + "}";
  EXPECT_THROW(ReadGffJson(text), std::runtime_error);
  EXPECT_THROW(ReadGffJson(std::string(100000, '[')), std::runtime_error);
}

TEST(GffJsonWriterTest, NumbersAreTheShortestTextThatReadsBack) {
  struct Case {
    std::uint32_t type;
    std::string input;
    std::string written;
  };
  const Case cases[] = {
      {kGffFloat, "68.6970443725586", "68.697044"},
      {kGffFloat, "-5.222045729169622e-006", "-5.2220457e-06"},
      {kGffFloat, "0.7071068", "0.7071068"},
      {kGffFloat, "3", "3.0"},
      {kGffFloat, "-0", "-0.0"},
      {kGffFloat, "1e20", "1e+20"},
      {kGffDouble, "9.565200000000001", "9.5652"},
      {kGffDouble, "0.07164382934570313", "0.07164382934570312"},
      {kGffDouble, "12", "12.0"},
      {kGffInt, "-7", "-7"},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("{\"__data_type\": \"GFF \", \"N\": {\"type\": \"") +
                             GffJsonTypeName(c.type) + "\", \"value\": " + c.input + "}}";
    const std::string written = WriteGffJson(ReadGffJson(text), false);
    EXPECT_NE(written.find("\"value\": " + c.written + "\n"), std::string::npos)
        << c.input << " gave " << written;
  }
}

// An area with two instances of guard01, floats as several tools print
// them, a name in raw Windows-1252 bytes, and spacing the writer would not
// choose (which must survive where nothing changes).
const char kArea[] =
    "{\n"
    "  \"__data_type\": \"GIT \",\n"
    "  \"Creature List\": {\n"
    "    \"type\": \"list\",\n"
    "    \"value\": [\n"
    "      {\n"
    "        \"__struct_id\": 4,\n"
    "        \"CurrentHitPoints\": {\n"
    "          \"type\": \"short\",\n"
    "          \"value\": 10\n"
    "        },\n"
    "        \"FirstName\": {\n"
    "          \"id\": 12,\n"
    "          \"type\": \"cexolocstring\",\n"
    "          \"value\": {\n"
    "            \"0\": \"Garde du ch\xE2teau\"\n"
    "          }\n"
    "        },\n"
    "        \"TemplateResRef\": {\n"
    "          \"type\": \"resref\",\n"
    "          \"value\": \"Guard01\"\n"
    "        },\n"
    "        \"VarTable\": {\n"
    "          \"type\": \"list\",\n"
    "          \"value\": []\n"
    "        },\n"
    "        \"XPosition\": {\n"
    "          \"type\": \"float\",\n"
    "          \"value\": 0.07164382934570313\n"
    "        },\n"
    "        \"ZPosition\": {\"type\": \"float\", \"value\": -5.222045729169622e-006}\n"
    "      }\n"
    "    ]\n"
    "  },\n"
    "  \"Door List\": {\n"
    "    \"type\": \"list\",\n"
    "    \"value\": []\n"
    "  }\n"
    "}\n";

const char kTemplate[] = R"({
  "__data_type": "UTC ",
  "Comment": {
    "type": "cexostring",
    "value": "only in the template"
  },
  "CurrentHitPoints": {
    "type": "short",
    "value": 40
  },
  "TemplateResRef": {
    "type": "resref",
    "value": "guard01"
  },
  "VarTable": {
    "type": "list",
    "value": [
      {
        "__struct_id": 0,
        "Value": {
          "type": "float",
          "value": 1.100000023841858
        }
      }
    ]
  }
}
)";

// The refresh's effect on the tree: the template's fields that the
// instance has replace the instance's, appended at the end.
GffJsonDocument Refreshed(const GffJsonDocument& area, const GffJsonDocument& source) {
  GffJsonDocument changed;
  changed.file_type = area.file_type;
  changed.root = area.root;
  GffJsonStruct& instance = changed.root.fields[0].structs[0];
  for (const GffJsonField& field : source.root.fields) {
    for (std::size_t i = 0; i < instance.fields.size(); ++i) {
      if (instance.fields[i].label != field.label) continue;
      instance.fields.erase(instance.fields.begin() + static_cast<std::ptrdiff_t>(i));
      instance.fields.push_back(field);
      break;
    }
  }
  return changed;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(GffJsonReaderTest, KeepsWhereEachFieldAndValueStands) {
  const GffJsonDocument area = ReadGffJson(kArea);
  const GffJsonField& z = area.root.fields[0].structs[0].fields[5];
  ASSERT_EQ(z.label, "ZPosition");
  EXPECT_EQ(area.text.substr(z.value.begin, z.value.end - z.value.begin),
            "-5.222045729169622e-006");
  EXPECT_EQ(area.text.substr(z.member.begin, z.member.end - z.member.begin),
            "\"ZPosition\": {\"type\": \"float\", \"value\": -5.222045729169622e-006}");
  EXPECT_EQ(area.text.substr(z.object.begin, 8), "{\"type\":");
}

TEST(GffJsonWriterTest, UnchangedDocumentIsItsOwnText) {
  const GffJsonDocument area = ReadGffJson(kArea);
  EXPECT_TRUE(area.raw_bytes);
  GffJsonDocument same;
  same.file_type = area.file_type;
  same.root = area.root;
  std::reverse(same.root.fields.begin(), same.root.fields.end());
  EXPECT_EQ(RewriteGffJson(area, same, GffJsonTemplates()), kArea);
}

TEST(GffJsonWriterTest, FieldFromJsonTemplateTakesTheTemplatesTextAtItsDepth) {
  const GffJsonDocument area = ReadGffJson(kArea);
  const GffJsonDocument source = ReadGffJson(kTemplate);
  GffJsonTemplates templates;
  templates.Add("Creature List", "GUARD01", source);
  std::string expected = Replaced(kArea, "\"value\": 10\n", "\"value\": 40\n");
  expected = Replaced(expected, "\"value\": \"Guard01\"", "\"value\": \"guard01\"");
  expected = Replaced(expected, "          \"value\": []\n",
                      "          \"value\": [\n"
                      "            {\n"
                      "              \"__struct_id\": 0,\n"
                      "              \"Value\": {\n"
                      "                \"type\": \"float\",\n"
                      "                \"value\": 1.100000023841858\n"
                      "              }\n"
                      "            }\n"
                      "          ]\n");
  EXPECT_EQ(RewriteGffJson(area, Refreshed(area, source), templates), expected);
}

TEST(GffJsonWriterTest, FieldFromBinaryTemplateIsWrittenInTheTreesStyle) {
  const GffJsonDocument area = ReadGffJson(kArea);
  const GffJsonDocument source = ReadGffJson(kTemplate);
  // No JSON text for the template: it came from a binary tier.
  std::string expected = Replaced(kArea, "\"value\": 10\n", "\"value\": 40\n");
  expected = Replaced(expected, "\"value\": \"Guard01\"", "\"value\": \"guard01\"");
  expected = Replaced(expected, "          \"value\": []\n",
                      "          \"value\": [\n"
                      "            {\n"
                      "              \"__struct_id\": 0,\n"
                      "              \"Value\": {\n"
                      "                \"type\": \"float\",\n"
                      "                \"value\": 1.1\n"
                      "              }\n"
                      "            }\n"
                      "          ]\n");
  const std::string rewritten = RewriteGffJson(area, Refreshed(area, source), GffJsonTemplates());
  EXPECT_EQ(rewritten, expected);
  // Read back, it holds the refreshed values.
  EXPECT_TRUE(GffJsonStructsEqual(ReadGffJson(rewritten).root, Refreshed(area, source).root));
}

TEST(GffJsonWriterTest, RewrittenTextInARawBytesFileStaysRawBytes) {
  const GffJsonDocument area = ReadGffJson(kArea);
  GffJsonDocument changed;
  changed.file_type = area.file_type;
  changed.root = area.root;
  GffJsonField& name = changed.root.fields[0].structs[0].fields[1];
  ASSERT_EQ(name.label, "FirstName");
  name.substrings.emplace_back(2, "F\xEAte");
  const std::string rewritten = RewriteGffJson(area, changed, GffJsonTemplates());
  EXPECT_NE(rewritten.find("\"2\": \"F\xEAte\""), std::string::npos) << rewritten;
  EXPECT_FALSE(IsValidUtf8(rewritten));
}

// An area is read as an outline (its instances kept as spans and read
// again only where the refresh changed them): the same GFF bytes, the same
// messages for bad text, and the same rewrite as from the whole document.
TEST(GffJsonReaderTest, OutlineReadsAndRewritesAsTheWholeDocument) {
  const std::string every_type = kEveryType;
  const std::string texts[] = {
      kArea,
      every_type,
      // The list's value before its type, and given twice: the last counts.
      R"({"__data_type": "GIT ", "L": {"value": [{"__struct_id": 2, "A": {"type": "int",
 "value": 1}}], "type": "list"}, "M": {"type": "list", "value": [{"B": {"type": "int",
 "value": 2}}], "value": [{"__struct_id": 3}, {"S": {"type": "cexostring",
 "value": "} \"]\\"}}]}})",
      // Strings that hold what closes an object, nested lists and structs.
      R"({"__data_type": "GIT ", "L": {"type": "list", "value": [{"S": {"type": "cexostring",
 "value": "x}]\"{["}, "N": {"type": "list", "value": [{"T": {"type": "struct",
 "value": {"__struct_id": 9, "U": {"type": "byte", "value": 7}}, "__struct_id": 9}}]}}, {}]}})",
  };
  // A line in a string that looks like the end of its instance.
  const std::string look_alike =
      Replaced(kArea, "\"value\": \"Guard01\"", "\"value\": \"Guard01\n      }\"");
  // A list given a value twice and the look-alike are read whole.
  for (const std::string& text : {texts[0], texts[1], texts[2], texts[3], look_alike}) {
    const GffJsonDocument whole = ReadGffJson(text);
    const GffJsonDocument outline = ReadGffJsonOutline(text);
    EXPECT_EQ(outline.outline, text != look_alike && text != texts[2]);
    EXPECT_EQ(GffJsonToGffBytes(outline), GffJsonToGffBytes(whole)) << text;
    GffJsonDocument kept;
    EXPECT_EQ(GffJsonTextToGffBytes(text, &kept), GffJsonToGffBytes(whole)) << text;
    EXPECT_EQ(kept.text, text);
    // Every element read whole again is the whole document's.
    GffJsonElementReader elements(outline);
    ASSERT_EQ(outline.root.fields.size(), whole.root.fields.size());
    for (std::size_t i = 0; i < whole.root.fields.size(); ++i) {
      const GffJsonField& list = whole.root.fields[i];
      if (list.type != kGffList) continue;
      ASSERT_EQ(outline.root.fields[i].structs.size(), list.structs.size());
      for (std::size_t k = 0; k < list.structs.size(); ++k) {
        const GffJsonStruct& element = elements.Read(outline.root.fields[i].structs[k]);
        EXPECT_TRUE(GffJsonStructsEqual(element, list.structs[k])) << text;
        EXPECT_EQ(element.object.begin, list.structs[k].object.begin);
        EXPECT_EQ(element.object.end, list.structs[k].object.end);
      }
    }
  }

  // A refresh of the first instance, handed over as the area's writer does.
  const GffJsonDocument whole = ReadGffJson(kArea);
  const GffJsonDocument outline = ReadGffJsonOutline(kArea);
  const GffJsonDocument source = ReadGffJson(kTemplate);
  GffJsonTemplates templates;
  templates.Add("Creature List", "GUARD01", source);
  const std::vector<std::uint8_t> bytes = GffJsonToGffBytes(Refreshed(whole, source));
  const HashMap<std::string, std::vector<std::uint32_t>> chosen = {{"Creature List", {0}}};
  for (const GffJsonTemplates& with : {templates, GffJsonTemplates()}) {
    GffReader reader(bytes.data(), bytes.size(), nullptr);
    const std::string expected = RewriteGffJson(whole, Refreshed(whole, source), with);
    EXPECT_NE(expected, kArea);
    EXPECT_EQ(RewriteGffJson(outline, GffJsonFromReader(reader, outline, chosen), with), expected);
    // The changed instances left in the GFF bytes until the rewrite needs them.
    const GffJsonDocument deferred = GffJsonFromReader(reader, outline, chosen, true);
    ASSERT_TRUE(deferred.root.fields[0].structs[0].deferred);
    EXPECT_EQ(RewriteGffJson(outline, deferred, with, &reader), expected);
    EXPECT_EQ(RewriteGffJson(whole, deferred, with, &reader), expected);
    EXPECT_THROW(RewriteGffJson(outline, deferred, with), std::runtime_error);
    // Written whole (another file type): the deferred instances are read too.
    GffJsonDocument retyped = deferred;
    retyped.file_type = "UTC ";
    GffJsonDocument retyped_whole = Refreshed(whole, source);
    retyped_whole.file_type = "UTC ";
    EXPECT_EQ(RewriteGffJson(outline, retyped, with, &reader),
              RewriteGffJson(whole, retyped_whole, with));
  }
  // Another file type or other top-level fields: written whole.
  GffJsonDocument other = Refreshed(whole, source);
  other.root.fields.pop_back();
  EXPECT_EQ(RewriteGffJson(outline, other, templates), RewriteGffJson(whole, other, templates));
  other.file_type = "UTC ";
  EXPECT_EQ(RewriteGffJson(outline, other, templates), RewriteGffJson(whole, other, templates));
}

TEST(GffJsonReaderTest, OutlineNamesTheFirstFaultOfTheText) {
  const std::string head = "{\"__data_type\": \"GIT \", \"L\": {\"type\": \"list\", \"value\": [";
  const std::string cases[] = {
      // A fault inside an instance before a fault of the text's form.
      head + "{\"A\": {\"type\": \"byte\", \"value\": 300}}]}, \"B\": 1 2}",
      head + "{\"A\": {\"type\": \"int\"}}]}}",
      head + "{\"A\": {\"type\": \"int\", \"value\": 1}}, {\"A\": \"x\\q\"}]}}",
      head +
          "{\"A\": {\"type\": \"int\", \"value\": 1}}]}, \"M\": {\"type\": \"x\", \"value\": 1}}",
      head + "{\"A\": {\"type\": \"cexostring\", \"value\": \"abc}}]}}",
      head + "{\"X\": " + std::string(200, '[') + std::string(200, ']') + "}]}}",
      head + "{}, 1]}}",
      // A fault in a list's value that a later value takes the place of.
      "{\"__data_type\": \"GIT \", \"L\": {\"type\": \"list\", \"value\": [\n  {\n\"A\": 1\n  "
      "}\n], "
      "\"value\": []}}",
      // Brackets that pair up only by their number.
      head + "{\"A\": {\"type\": \"int\", \"value\": 1]}, {}]}, \"B\": 1}",
      head + "{\"A\": {\"type\": \"list\", \"value\": [}}]}]}}",
  };
  for (const std::string& text : cases) {
    std::string whole_message;
    try {
      ReadGffJson(text);
    } catch (const std::runtime_error& error) {
      whole_message = error.what();
    }
    ASSERT_FALSE(whole_message.empty()) << text;
    try {
      GffJsonTextToGffBytes(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), whole_message) << text;
    }
    // The outline alone finds the faults outside the instances.
    try {
      ReadGffJsonOutline(text);
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), whole_message) << text;
    }
  }
}

}  // namespace
}  // namespace kestrane

namespace kestrane {
namespace {

// Two ways a text can hold what a line-by-line rewrite would get wrong: a
// label twice in one struct, and a line break inside a template's string.
TEST(GffJsonWriterTest, OddButReadableTextsRewriteToTheRefreshedValues) {
  struct Case {
    const char* area;
    const char* source;
  };
  const Case cases[] = {
      {R"({"__data_type": "GIT ", "L": {"type": "list", "value": [{"__struct_id": 1,
  "X": {"type": "float", "value": 0}, "X": {"type": "float", "value": 2}}]}})",
       R"({"__data_type": "UTC ", "X": {"type": "float", "value": 1}})"},
      {R"({
  "__data_type": "GIT ",
  "L": {
    "type": "list",
    "value": [
      {
        "__struct_id": 1,
        "TemplateResRef": {"type": "resref", "value": "t"},
        "Name": {"type": "cexostring", "value": "x"}
      }
    ]
  }
})",
       "{\"__data_type\": \"UTC \",\n  \"Name\": {\"type\": \"cexostring\",\n  \"value\": \"a\n    "
       "b\"}}"},
  };
  for (const Case& c : cases) {
    const GffJsonDocument area = ReadGffJson(c.area);
    const GffJsonDocument source = ReadGffJson(c.source);
    GffJsonTemplates templates;
    templates.Add("L", "t", source);
    const GffJsonDocument changed = Refreshed(area, source);
    const std::string rewritten = RewriteGffJson(area, changed, templates);
    EXPECT_TRUE(GffJsonStructsEqual(ReadGffJson(rewritten).root, changed.root)) << rewritten;
  }
}

}  // namespace
}  // namespace kestrane

namespace kestrane {
namespace {

// The original of a refreshed area: three instances, the middle one
// refreshed, in a tree that also holds a list no template touches.
constexpr char kThreeInstances[] = R"({
  "__data_type": "GIT ",
  "Creature List": {
    "type": "list",
    "value": [
      {
        "__struct_id": 4,
        "HP": {
          "type": "short",
          "value": 1
        }
      },
      {
        "__struct_id": 4,
        "HP": {
          "type": "short",
          "value": 2
        }
      },
      {
        "__struct_id": 4,
        "HP": {
          "type": "short",
          "value": 3
        }
      }
    ]
  },
  "Tile List": {
    "type": "list",
    "value": [
      {
        "__struct_id": 1,
        "Tile_ID": {
          "type": "int",
          "value": 7
        }
      }
    ]
  }
}
)";

gfftest::Struct Creatures(std::vector<std::int16_t> hit_points, const char* tile_list) {
  std::vector<gfftest::Struct> creatures;
  for (const std::int16_t hp : hit_points) {
    std::vector<std::uint8_t> raw(4, 0);
    std::memcpy(raw.data(), &hp, 2);
    creatures.push_back(gfftest::Struct{4, {gfftest::RawField(kGffShort, "HP", raw)}});
  }
  return gfftest::Struct{
      0xFFFFFFFF,
      {gfftest::ListField("Creature List", std::move(creatures)),
       gfftest::ListField(tile_list, {gfftest::Struct{1, {gfftest::Int("Tile_ID", 7)}}})}};
}

// Read back from the refreshed tree, only the chosen elements are read; the
// rewrite then gives the text a whole read gives, whatever way it takes.
TEST(GffJsonRewriteTest, OnlyChosenElementsAreReadBackAndTheTextIsTheSame) {
  struct Case {
    const char* name;
    std::vector<std::int16_t> hit_points;  // of the refreshed tree
    const char* tile_list;                 // its second list's label
    const char* file_type;
    std::vector<bool> same;  // elements of "Creature List" taken as they were
    bool tile_same;          // the one element of the second list
  };
  const Case cases[] = {
      {"one refreshed", {1, 40, 3}, "Tile List", "GIT ", {true, false, true}, true},
      {"nothing changed", {1, 2, 3}, "Tile List", "GIT ", {true, false, true}, true},
      // A list of another length is read whole: its places do not match.
      {"list grew", {1, 40, 3, 4}, "Tile List", "GIT ", {false, false, false, false}, true},
      // The root written anew (a label changed, the file type changed)
      // takes the elements from the original; a list the original does not
      // have is read whole.
      {"root label changed", {1, 40, 3}, "Tile_List", "GIT ", {true, false, true}, false},
      {"file type changed", {1, 40, 3}, "Tile List", "GFF ", {true, false, true}, true},
  };
  const GffJsonDocument original = ReadGffJson(kThreeInstances);
  const HashMap<std::string, std::vector<std::uint32_t>> chosen = {{"Creature List", {1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gfftest::EncodeOptions options;
    options.file_type = c.file_type;
    const std::vector<std::uint8_t> bytes =
        gfftest::Encode(Creatures(c.hit_points, c.tile_list), options);
    GffReader reader(bytes.data(), bytes.size(), nullptr);
    const GffJsonDocument whole = GffJsonFromReader(reader);
    const GffJsonDocument partial = GffJsonFromReader(reader, original, chosen);
    ASSERT_EQ(partial.root.fields.size(), 2u);
    const std::vector<GffJsonStruct>& elements = partial.root.fields[0].structs;
    ASSERT_EQ(elements.size(), c.same.size());
    for (std::size_t k = 0; k < elements.size(); ++k) {
      EXPECT_EQ(elements[k].same_as_original, c.same[k]) << k;
      if (c.same[k]) {
        EXPECT_TRUE(elements[k].fields.empty()) << k;
      }
    }
    EXPECT_EQ(partial.root.fields[1].structs[0].same_as_original, c.tile_same);
    const std::string text = RewriteGffJson(original, partial, GffJsonTemplates());
    EXPECT_EQ(text, RewriteGffJson(original, whole, GffJsonTemplates()));
    const GffJsonDocument back = ReadGffJson(text);
    EXPECT_TRUE(GffJsonStructsEqual(back.root, whole.root)) << text;
    EXPECT_EQ(back.file_type, c.file_type);
  }
}

}  // namespace
}  // namespace kestrane

namespace kestrane {
namespace {

// A reader of a file in JSON form hands over the GFF bytes it read the text
// as, which read as the same document; a file in GFF form has none.
TEST(GffJsonReaderTest, JsonFormHandsOverItsGffBytes) {
  const std::string text = kThreeInstances;
  const std::vector<std::uint8_t> json(text.begin(), text.end());
  GffReader from_text(json.data(), json.size(), nullptr);
  const std::vector<std::uint8_t> gff = from_text.TakeJsonFormBytes();
  ASSERT_FALSE(gff.empty());
  GffReader from_gff(gff.data(), gff.size(), nullptr);
  EXPECT_TRUE(GffJsonStructsEqual(GffJsonFromReader(from_gff).root, ReadGffJson(text).root));
  EXPECT_TRUE(from_gff.TakeJsonFormBytes().empty());
}

}  // namespace
}  // namespace kestrane
