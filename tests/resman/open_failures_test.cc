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
#include "containers/key_container.h"
#include "gff/gff_reader.h"
#include "support/common/temp_dir.h"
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

}  // namespace

}  // namespace kestrane
