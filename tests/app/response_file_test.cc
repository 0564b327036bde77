// Response files: arguments read from files named with "@<path>", as a
// builder keeps a module's long command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "support/app/area_fixtures.h"
#include "support/app/end_to_end_fixture.h"
#include "support/app/log_lines.h"
#include "support/common/run_process.h"
#include "support/common/temp_dir.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {

namespace apptest {
namespace {

using gfftest::ExoString;
using gfftest::Int;

// Checks how "@<path>" arguments are replaced by the lines of the files they name, at three
// depths. Tests that call ParseExpanded() go straight to the parser and look at the resulting
// settings. Rejected command lines are given to the built tool, whose output and status are
// compared. ResponseFileRunTest goes furthest and compares a full run from response files with the
// same run typed out, down to the bytes of the .git files.
RunSettings ParseExpanded(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = {"kestrane"};
  // argv only borrows the characters, so |arguments| must stay unchanged until the parse is done.
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  RunSettings settings;
  EXPECT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &settings),
            CommandLineOutcome::kRun);
  return settings;
}

TEST(ResponseFiles, LinesBecomeArgumentsInPlace) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> templates;  // with "-template first" before the file, "last" after
  };
  const Case cases[] = {
      {"OnePerLine", "-template\na\n-template\nb\n", {"first", "a", "b", "last"}},
      {"NoFinalNewline", "-template\na", {"first", "a", "last"}},
      {"Crlf", "-template\r\na\r\n-template\r\nb\r\n", {"first", "a", "b", "last"}},
      {"OnlyOneCrGoes", "-template\r\na\r\r\n", {"first", "a\r", "last"}},
      {"ByteOrderMark", "\xEF\xBB\xBF-template\na\n", {"first", "a", "last"}},
      {"MarkOnlyAtTheStart",
       "-template\n\xEF\xBB\xBF"
       "a\n",
       {"first",
        "\xEF\xBB\xBF"
        "a",
        "last"}},
      {"CommentsAndBlankLines",
       "# kinds and templates\n\n-template\n   \n\t\n# -template\n#x\na\n",
       {"first", "a", "last"}},
      {"HashInsideALineIsKept", "-template\na#1\n", {"first", "a#1", "last"}},
      {"LeadingAndInnerSpacesAreKept",
       "-template\n  my template\n",
       {"first", "  my template", "last"}},
      {"TrailingSpacesAndTabsGo",
       "-template \t\n my template \t \r\n",
       {"first", " my template", "last"}},
      {"Empty", "", {"first", "last"}},
      {"OnlyComments", "# nothing yet\r\n", {"first", "last"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.Join("args.txt");
    testfs::WriteFile(path, c.text);
    RunSettings settings =
        ParseExpanded({"-module", "m", "-home", "h", "-installdir", "i", "-objecttype", "door",
                       "-template", "first", "@" + path, "-template", "last"});
    EXPECT_EQ(settings.template_names, c.templates) << c.what;
  }
}

// Files of thousands of names, of sizes about the reads' 64 KiB and past
// them, with the lines cut anywhere by the reads: every name arrives whole.
TEST(ResponseFiles, LargeFilesArriveWhole) {
  for (const std::size_t size : {65535u, 65536u, 65537u, 131072u, 300001u}) {
    TempDir dir;
    std::string text;
    std::vector<std::string> expected;
    // Stops while there is still room for one more option and name, at most 40 bytes short of
    // |size|. A round adds 23 bytes at most here, so at least 18 are left.
    for (int i = 0; text.size() + 40 < size; ++i) {
      expected.push_back("tmpl_" + std::to_string(i));
      text += "-template\r\n" + expected.back() + "\r\n";
    }
    // Fills the file to the exact size; 11 is the length of "-template" with its CR and LF. For
    // 65535 the loop ends at 65506 bytes, which leaves a name of 18 letters. This last line has no
    // line end, so the name must also be complete when the file simply stops.
    expected.push_back(std::string(size - text.size() - 11, 'z'));
    text += "-template\r\n" + expected.back();
    ASSERT_EQ(text.size(), size);
    testfs::WriteFile(dir.Join("args.txt"), text);
    RunSettings settings = ParseExpanded({"-module", "m", "-home", "h", "-installdir", "i",
                                          "-objecttype", "door", "@" + dir.Join("args.txt")});
    EXPECT_EQ(settings.template_names, expected) << size;
  }
}

TEST(ResponseFiles, NestedFilesExpandWhereTheyAreNamed) {
  TempDir dir;
  testfs::WriteFile(dir.Join("My Module/kinds.txt"), "-objecttype\ndoor\n-objecttype\ncreature\n");
  // The inner file is named after "b", so its "c" has to arrive before the "d" that follows in
  // outer.txt.
  testfs::WriteFile(dir.Join("templates.txt"), "-template\nb\n@" + dir.Join("inner.txt") + "\n");
  testfs::WriteFile(dir.Join("inner.txt"), "-template\nc\n");
  // Values with spaces need no quotes, because a whole line is one argument.
  testfs::WriteFile(dir.Join("outer.txt"),
                    "# the module\n-module\nMy Module\n-home\n" + dir.Join("home dir") +
                        "\n-installdir\ni\n@" + dir.Join("My Module/kinds.txt") +
                        "\n-template\na\n@" + dir.Join("templates.txt") + "\n-template\nd\n");
  // An argument typed after the file still counts, although the file holds everything else the
  // command line needs.
  RunSettings settings = ParseExpanded({"@" + dir.Join("outer.txt"), "-excludefield", "Tag"});
  EXPECT_EQ(settings.module_name, "My Module");
  EXPECT_EQ(settings.home_directory, dir.Join("home dir"));
  EXPECT_EQ(settings.template_names, (std::vector<std::string>{"a", "b", "c", "d"}));
  // The two kinds come from a file one level down and are gathered into one mask, a bit for each.
  EXPECT_EQ(settings.object_type_mask, (1u << 10) | (1u << 5));
  EXPECT_EQ(settings.excluded_fields, std::vector<std::string>{"Tag"});
}

TEST(ResponseFiles, NestingUpToTheLimitIsAccepted) {
  TempDir dir;
  // level1.txt names level2.txt, ... up to level8.txt, which holds a template.
  for (int level = 1; level <= 8; ++level) {
    // Only the deepest file holds arguments, so the template can arrive only if all eight levels
    // were opened.
    const std::string next =
        level < 8 ? "@" + dir.Join("level" + std::to_string(level + 1) + ".txt") : "-template\nt";
    testfs::WriteFile(dir.Join("level" + std::to_string(level) + ".txt"), next + "\n");
  }
  RunSettings settings = ParseExpanded({"-module", "m", "-home", "h", "-installdir", "i",
                                        "-objecttype", "door", "@" + dir.Join("level1.txt")});
  EXPECT_EQ(settings.template_names, std::vector<std::string>{"t"});
}

// A file that cannot be read rejects the command line with one line naming
// it, before anything else is looked at.
TEST(ResponseFiles, UnreadableOrTooDeepFilesRejectTheCommandLine) {
  TempDir dir;
  testfs::WriteFile(dir.Join("names missing.txt"), "-template\na\n@" + dir.Join("gone.txt") + "\n");
  testfs::WriteFile(dir.Join("self.txt"), "@" + dir.Join("self.txt") + "\n");
  testfs::MakeDirectories(dir.Join("folder"));
  for (int level = 1; level <= 9; ++level) {
    testfs::WriteFile(dir.Join("level" + std::to_string(level) + ".txt"),
                      "@" + dir.Join("level" + std::to_string(level + 1) + ".txt") + "\n");
  }
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  };
  const Case cases[] = {
      {{"@" + dir.Join("missing.txt")},
       "Failed to read response file '" + dir.Join("missing.txt") + "'.\n"},
      {{"-bogus", "@" + dir.Join("names missing.txt")},
       "Failed to read response file '" + dir.Join("gone.txt") + "'.\n"},
      {{"@" + dir.Join("folder")}, "Failed to read response file '" + dir.Join("folder") + "'.\n"},
      {{"-module", "m", "@"}, "Failed to read response file ''.\n"},
      {{"@" + dir.Join("self.txt")},
       "Response file '" + dir.Join("self.txt") + "' names itself: '" + dir.Join("self.txt") +
           "' -> '" + dir.Join("self.txt") + "'.\n"},
      {{"@" + dir.Join("level1.txt")},
       "Response file '" + dir.Join("level9.txt") + "' is nested more than 8 levels deep.\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {KESTRANE_BINARY};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    ProcessResult result = RunProcess(arguments);
    EXPECT_EQ(result.out, c.output);
    // The system's reason follows on standard error, in one line; a file
    // nested too deep, or inside itself, has none.
    if (c.output.find("nested more than") != std::string::npos ||
        c.output.find("names itself") != std::string::npos) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_EQ(result.err.rfind("kestrane: response file '", 0), 0u) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    EXPECT_EQ(result.status, 255);
  }
}

class ResponseFileRunTest : public EndToEndTest {
 protected:
  // Removes the module and writes it anew, so it can be called before each run to give both the
  // same input. The instances differ from their templates in every field the templates carry,
  // which makes a refresh visible in the bytes.
  void WriteModule() {
    restest::ModuleInfo info;
    info.name = "Response Module";
    info.areas = {"area01", "Area 02"};
    std::vector<restest::File> files = {
        GffFile(
            "gob01.utc",
            [] {
              gfftest::Struct root;
              root.fields = {ExoString("Tag", "NEW_GOBLIN"), Int("CurrentHitPoints", 30)};
              return root;
            }(),
            "UTC "),
        GffFile(
            "door01.utd",
            [] {
              gfftest::Struct root;
              root.fields = {ExoString("Tag", "NEW_DOOR"), Int("HP", 9)};
              return root;
            }(),
            "UTD ")};
    for (const char* area : {"area01", "Area 02"}) {
      gfftest::Struct git =
          AreaGit({{"Creature List",
                    {Instance("gob01", {ExoString("Tag", "OLD"), Int("CurrentHitPoints", 3)}),
                     Instance("other", {ExoString("Tag", "OTHER")})}},
                   {"Door List", {Instance("door01", {ExoString("Tag", "OLD"), Int("HP", 1)})}}});
      for (restest::File& file : AreaFiles(area, area, "T", git)) files.push_back(file);
    }
    testfs::RemoveTree(ModuleDirectory());
    AddModule(info, files);
  }

  std::vector<std::vector<std::uint8_t>> Gits() {
    return {testfs::ReadFile(ModuleFile("area01.git")),
            testfs::ReadFile(ModuleFile("Area 02.git"))};
  }
};

TEST_F(ResponseFileRunTest, GivesTheSameRunAsTheArgumentsTypedOut) {
  WriteModule();
  ProgramResult typed =
      Run(Arguments({"gob01", "door01"}, {"creature", "door"}, {"-excludefield", "HP"}));
  // Read now, because the second run writes to the same paths.
  const std::vector<std::vector<std::uint8_t>> typed_gits = Gits();
  // Guards the comparison: two runs that refreshed nothing would also be equal.
  ASSERT_NE(typed.output.find("(template door01.utd)"), std::string::npos) << typed.output;

  // The same command line, kept as a builder would keep it: a file for the
  // module with CRLF line ends and comments, naming a file of templates.
  const std::string templates = dir_.Join("lists/templates.txt");
  testfs::WriteFile(templates,
                    "# creatures\r\n-template\r\ngob01\r\n\r\n# doors\r\n"
                    "-template\r\ndoor01\r\n");
  const std::string module = dir_.Join("my module.txt");
  // The mark comes right before a "#", so it has to be taken off before the line can be recognized
  // as a comment.
  testfs::WriteFile(module, "\xEF\xBB\xBF# Response Module\r\n-module\r\n" + std::string(kModule) +
                                "\r\n-home\r\n" + tree_.home() + "\r\n-installdir\r\n" +
                                tree_.install() + "\r\n@" + templates +
                                "\r\n-objecttype\r\ncreature\r\n-objecttype\r\ndoor\r\n");
  // The first run has already changed the .git files; without a fresh module the second would
  // start from refreshed instances.
  WriteModule();
  // The excluded field stays outside the file, so typed and stored arguments are mixed in one
  // command line.
  ProgramResult from_file = Run({"@" + module, "-excludefield", "HP"});
  EXPECT_EQ(from_file.exit_status, typed.exit_status);
  EXPECT_EQ(from_file.output, typed.output);
  EXPECT_EQ(Gits(), typed_gits);
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
