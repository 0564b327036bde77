// Values the command line refuses because they cannot mean anything: names
// longer than a resource name can be, and response files that would grow
// without end. Runs of the built tool, which must refuse them at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/app/end_to_end_fixture.h"
#include "support/common/run_process.h"
#include "support/common/temp_dir.h"
#include "support/common/test_system.h"

namespace kestrane {

namespace apptest {
namespace {

class CommandLineLimitsTest : public EndToEndTest {
 protected:
  CommandLineLimitsTest() { AddModule({}, {}); }

  ProcessResult RunTool(const std::vector<std::string>& args) {
    std::vector<std::string> all = {KESTRANE_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    return RunProcess(all, testsys::TemporaryDirectoryEnvironment(tmp_));
  }
};

TEST_F(CommandLineLimitsTest, TemplateNamesLongerThanAResourceNameAreRefusedWithTheNameCut) {
  const std::string n32(32, 'a');
  struct Case {
    std::string name;
    bool nwn1;
    bool accepted;
  };
  const Case cases[] = {
      {n32, false, true},
      {n32 + ".utc", false, true},
      {n32.substr(0, 16) + ".utc", true, true},
      {"*" + n32 + "*", false, true},
      {n32 + "b", false, false},
      {n32 + "b.utc", false, false},
      {n32 + ".utcx", false, false},
      {n32.substr(0, 17), true, false},
      {n32.substr(0, 16) + "?", true, false},
      {std::string(1000, 'z'), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 50) + (c.nwn1 ? " -nwn1" : ""));
    std::vector<std::string> extra;
    if (c.nwn1) extra.push_back("-nwn1");
    const ProcessResult run = RunTool(Arguments({c.name}, {"creature"}, extra));
    if (c.accepted) {
      EXPECT_EQ(run.status, 0) << run.out << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 255);
    const std::string shown = c.name.size() > 40 ? c.name.substr(0, 40) + "..." : c.name;
    const std::string expected = "\nThe template name '" + shown + "' (" +
                                 std::to_string(c.name.size()) +
                                 " characters) is longer than a resource name can be (" +
                                 (c.nwn1 ? "16 characters with -nwn1" : "32 characters") + ").\n";
    ASSERT_GE(run.out.size(), expected.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - expected.size()), expected);
    EXPECT_EQ(run.out.find("Loading module"), std::string::npos);
  }
}

// A name of many megabytes, handed over in a response file, is refused as
// quickly as a short one (it once took 25 s and 785 MB).
TEST_F(CommandLineLimitsTest, HugeTemplateNameFromAResponseFileIsRefused) {
  const std::string file = dir_.Join("huge.txt");
  testfs::WriteFile(file, "-template\n" + std::string(20u << 20, 'x') + "\n");
  const ProcessResult run = RunTool(Arguments({}, {"creature"}, {"@" + file}));
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.out.find("(20971520 characters) is longer than a resource name can be"),
            std::string::npos)
      << run.out.substr(0, 2000);
  EXPECT_LT(run.out.size(), 4000u);
}

// Files that name each other: a file inside itself is an error naming the
// chain; a file named again beside itself is read again; files naming the
// next ten times over eight levels stop at the limit of arguments, at once
// (they once took 20 s and 114 MB at depth 6, and did not end at depth 7).
TEST_F(CommandLineLimitsTest, ResponseFilesThatNameEachOtherEndWithAMessage) {
  const auto write = [&](const std::string& name, const std::string& text) {
    testfs::WriteFile(dir_.Join(name), text);
    return dir_.Join(name);
  };
  const std::string a = write("a.txt", "-template\na\n@" + dir_.Join("b.txt") + "\n");
  const std::string b = write("b.txt", "# back to the first\n@" + a + "\n");
  const std::string kinds = write("kinds.txt", "-objecttype\ncreature\n");
  const std::string twice = write("twice.txt", "@" + kinds + "\n@" + kinds + "\n");
  for (int level = 1; level <= 8; ++level) {
    std::string text;
    for (int i = 0; i < 10; ++i) {
      text += level == 8 ? std::string("-excludefield\nTag\n")
                         : "@" + dir_.Join("fan" + std::to_string(level + 1) + ".txt") + "\n";
    }
    write("fan" + std::to_string(level) + ".txt", text);
  }
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;
  };
  const std::vector<std::string> base = Arguments({"gob01"}, {});
  const auto with = [&](const std::string& argument) {
    std::vector<std::string> all = base;
    all.push_back(argument);
    return all;
  };
  const Case cases[] = {
      {with("@" + a), 255,
       "Response file '" + a + "' names itself: '" + a + "' -> '" + b + "' -> '" + a + "'.\n"},
      {with("@" + twice), 0, ""},
      {with("@" + dir_.Join("fan1.txt")), 255,
       "Response files give more than 1000000 arguments (at '" + dir_.Join("fan8.txt") + "').\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const ProcessResult run = RunTool(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.out;
    if (c.status != 0) {
      EXPECT_EQ(run.out, c.output);
    }
  }
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
