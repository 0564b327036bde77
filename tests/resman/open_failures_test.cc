// Every reader and container that cannot open its file fails with the
// standard base kind, its text what failed as the log has always quoted
// it, and the file it could not open among its parts.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/exception.h"
#include "containers/bif_container.h"
#include "containers/erf_container.h"
#include "containers/erf_writer.h"
#include "containers/key_container.h"
#include "containers/zip_container.h"
#include "gff/gff_reader.h"
#include "support/common/temp_dir.h"
#include "support/containers/bif_encoder.h"
#include "support/containers/erf_encoder.h"
#include "support/containers/key_encoder.h"
#include "support/gff/gff_encoder.h"
#include "support/tlk/tlk_encoder.h"
#include "tlk/talk_table.h"

namespace kestrane {

namespace {

TEST(OpenFailuresTest, TheBaseKindNamesTheFileItCouldNotOpen) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    std::function<void(const std::string& path)> open;
  };
  const std::vector<Case> cases = {
      {"Area 01.git", "Failed to open GFF file.",
       [](const std::string& path) { GffReader reader(path, nullptr); }},
      {"Area 02.GIT", "Failed to open GFF file.",
       [](const std::string& path) { GffReader reader(path, nullptr, GffReader::kReadWhole); }},
      {"dialog.tlk", "Failed to open TLK file.",
       [](const std::string& path) { TalkTable table(path); }},
      {"My Hak.hak", "Failed to open ERF file.",
       [](const std::string& path) { ErfContainer erf(path, ErfNameWidth::kLong32); }},
      {"2DA Data.bif", "Failed to open BIF file.",
       [](const std::string& path) { BifContainer bif(path); }},
      {"chitin.key", "Failed to open KEY file.",
       [&dir](const std::string& path) { KeyContainer key(path, dir.path()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing file, and a directory in its place.
    for (const std::string& path : {dir.Join(std::string("missing ") + c.name), dir.path()}) {
      try {
        c.open(path);
        ADD_FAILURE() << "opened " << path;
      } catch (const BaseException& error) {
        EXPECT_STREQ(error.what(), c.text.c_str());
        EXPECT_EQ(error.what_failed(), c.text);
        EXPECT_EQ(error.file(), path);
      }
    }
  }
}

// A file in the JSON form that does not parse fails as a runtime error
// whose text names the file, then what failed, as the log shows it.
TEST(OpenFailuresTest, AJsonFileThatDoesNotParseNamesItselfFirst) {
  TempDir dir;
  const std::string path = dir.Join("Harbor Dock.GIT");
  {
    std::ofstream file(path, std::ios::binary);
    file << "{\n  \"__data_type\": \"GIT \",\n  \"Tag\": ";
  }
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "read whole" : "mapped");
    try {
      if (whole) {
        GffReader reader(path, nullptr, GffReader::kReadWhole);
      } else {
        GffReader reader(path, nullptr);
      }
      ADD_FAILURE() << "read";
    } catch (const FileError& error) {
      EXPECT_EQ(error.file(), path);
      EXPECT_FALSE(error.what_failed().empty());
      EXPECT_EQ(std::string(error.what()), path + ": " + error.what_failed());
    }
  }
}

// A file that opens but whose contents are damaged fails as a runtime error
// whose text is what failed, as the log has always quoted it, with the file
// among its parts, also when the failure is met below the reader, which does
// not know the file's name.
TEST(OpenFailuresTest, ADamagedFileFailsWithWhatFailedAndNamesTheFile) {
  TempDir dir;
  std::vector<std::uint8_t> newer_gff = gfftest::Encode(gfftest::Struct{});
  newer_gff[7] = '3';  // "V3.3"
  std::vector<std::uint8_t> erf =
      erftest::Encode({{"area 01", 2027, {1, 2}}, {"caf\xE9", 2027, {3}}});
  erftest::PutU32(&erf, erftest::ResourceIdOffset(1), 7);
  biftest::EncodeOptions not_biff;
  not_biff.file_type = "BIFX";
  keytest::EncodeOptions not_key;
  not_key.file_type = "KEY2";
  // The second text is said to start past the end of the file, and the
  // third to end past it.
  std::vector<std::uint8_t> tlk = tlktest::Encode({"Guard", "Merchant", "Gate"});
  tlktest::PutU32(&tlk, tlktest::RecordOffset(1) + tlktest::kRecordOffsetToString, 1u << 20);
  tlktest::PutU32(&tlk, tlktest::RecordOffset(2) + tlktest::kRecordStringSize, 1000);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string text;  // empty: "Failed to open .zip archive '<path>'."
    std::function<void(const std::string& path)> open;
  };
  const std::vector<Case> cases = {
      {"Harbor Area.GIT", newer_gff, "Unrecognized GFF version.",
       [](const std::string& path) { GffReader reader(path, nullptr); }},
      {"Harbor Area 2.git", newer_gff, "Unrecognized GFF version.",
       [](const std::string& path) { GffReader reader(path, nullptr, GffReader::kReadWhole); }},
      // The header's read fails in the file reader below the GFF reader.
      {"Short Caf\xC3\xA9.git",
       {'G', 'I', 'T', ' ', 'V', '3'},
       "ReadFile( &m_Header ) failed.",
       [](const std::string& path) { GffReader reader(path, nullptr, GffReader::kReadWhole); }},
      {"Short Caf\xC3\xA9 2.git",
       {'G', 'I', 'T', ' ', 'V', '3'},
       "ReadFile( &m_Header ) failed.",
       [](const std::string& path) { GffReader reader(path, nullptr); }},
      {"Short Dialog.TLK",
       {'T', 'L', 'K', ' '},
       "ReadFile( Header ) failed.",
       [](const std::string& path) { TalkTable table(path); }},
      {"My Hak.hak", erf, "Key.ResourceID mismatch",
       [](const std::string& path) { ErfContainer container(path, ErfNameWidth::kLong32); }},
      // The archive opened to be written back reads its tables as well.
      {"Harbor Module.mod", erf, "Key.ResourceID mismatch",
       [](const std::string& path) { ErfWriter writer(path, ErfNameWidth::kLong32); }},
      // A text looked up once the table is loaded.
      {"Dialog Far.tlk", tlk, "SeekOffset( Seek to String ) failed.",
       [](const std::string& path) {
         TalkTable table(path);
         std::string text;
         EXPECT_TRUE(table.GetString(0, &text));
         EXPECT_EQ(text, "Guard");
         table.GetString(1, &text);
       }},
      {"Dialog Cut.tlk", tlk, "ReadFile( Read String ) failed.",
       [](const std::string& path) {
         TalkTable table(path);
         std::string text;
         table.GetString(2, &text);
       }},
      {"2DA Data.bif", biftest::Encode({{2017, {1}}}, not_biff),
       "Header.FileType is not BIFF (illegal BIF file)",
       [](const std::string& path) { BifContainer container(path); }},
      {"Chitin.KEY", keytest::Encode({}, {}, not_key),
       "Header.FileType is not KEY (illegal KEY file)",
       [&dir](const std::string& path) { KeyContainer container(path, dir.path()); }},
      {"Override Pack.zip",
       {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'},
       "",
       [](const std::string& path) { ZipContainer container(path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Join(c.name);
    testfs::WriteFile(path, c.bytes);
    const std::string text =
        c.text.empty() ? "Failed to open .zip archive '" + path + "'." : c.text;
    try {
      c.open(path);
      ADD_FAILURE() << "opened " << path;
    } catch (const RuntimeError& error) {
      EXPECT_STREQ(error.what(), text.c_str());
      EXPECT_EQ(error.what_failed(), text);
      EXPECT_EQ(error.file(), path);
      EXPECT_EQ(ErrorText(error), text);
    }
  }
}

}  // namespace

}  // namespace kestrane
