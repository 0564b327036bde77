// A builder's ordinary mistakes, as the built tool meets them: each is
// named on standard error, after the log on standard output as it always
// was, and the ones the tool can see before it reads anything stop the run
// with nothing written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/app/area_fixtures.h"
#include "support/app/end_to_end_fixture.h"
#include "support/common/run_process.h"
#include "support/common/temp_dir.h"
#include "support/common/test_system.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {

namespace apptest {
namespace {

using gfftest::ExoString;
using gfftest::Int;

class BuilderMistakesTest : public EndToEndTest {
 protected:
  void WriteModule() {
    restest::ModuleInfo info;
    info.name = "Harbour Town";
    info.areas = {"Quay Side", "market"};
    gfftest::Struct goblin;
    goblin.fields = {ExoString("Tag", "NEW_GOBLIN"), Int("CurrentHitPoints", 30)};
    std::vector<restest::File> files = {GffFile("gob01.utc", goblin, "UTC ")};
    for (const char* area : {"Quay Side", "market"}) {
      gfftest::Struct git =
          AreaGit({{"Creature List",
                    {Instance("gob01", {ExoString("Tag", "OLD"), Int("CurrentHitPoints", 3)})}}});
      for (restest::File& file : AreaFiles(area, area, "T", git)) files.push_back(file);
    }
    testfs::RemoveTree(ModuleDirectory());
    AddModule(info, files);
  }

  std::vector<std::vector<std::uint8_t>> Gits() {
    return {testfs::ReadFile(ModuleFile("Quay Side.git")),
            testfs::ReadFile(ModuleFile("market.git"))};
  }

  ProcessResult RunWithError(const std::vector<std::string>& args,
                             const std::string& working_directory = std::string()) {
    std::vector<std::string> command = {KESTRANE_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    return RunProcessIn(working_directory, command, testsys::TemporaryDirectoryEnvironment(tmp_));
  }
};

// Places the command line names that cannot serve stop the run before the
// module is read: status 255, nothing on standard output, no file touched.
TEST_F(BuilderMistakesTest, PlacesThatCannotServeStopTheRunBeforeAnythingIsRead) {
  WriteModule();
  testfs::WriteFile(dir_.Join("a file"), "x");
  const std::string home = tree_.home();
  const std::string install = tree_.install();
  struct Case {
    const char* what;
    std::vector<std::string> places;  // replaces -home and -installdir, then extra options
    std::string error;
  };
  const std::string missing = dir_.Join("Neverwinter Nights 2");
  const Case cases[] = {
      {"HomeMissing",
       {"-home", missing, "-installdir", install},
       "kestrane: -home '" + missing + "' does not exist.\n"},
      {"InstallMissing",
       {"-home", home, "-installdir", missing},
       "kestrane: -installdir '" + missing + "' does not exist.\n"},
      {"InstallIsAFile",
       {"-home", home, "-installdir", dir_.Join("a file")},
       "kestrane: -installdir '" + dir_.Join("a file") + "' is not a directory.\n"},
      {"ReportDirectoryMissing",
       {"-home", home, "-installdir", install, "-report", dir_.Join("reports/review.json")},
       "kestrane: -report '" + dir_.Join("reports/review.json") +
           "' cannot be written: its directory '" + dir_.Join("reports") + "' does not exist.\n"},
      {"ReviewPageDirectoryMissing",
       {"-home", home, "-installdir", install, "-report", dir_.Join("review.json"), "-report",
        dir_.Join("pages/review.html")},
       "kestrane: -report '" + dir_.Join("pages/review.html") +
           "' cannot be written: its directory '" + dir_.Join("pages") + "' does not exist.\n"},
      {"ReportIsADirectory",
       {"-home", home, "-installdir", install, "-report", tmp_},
       "kestrane: -report '" + tmp_ + "' is a directory; it names the report's file.\n"},
      {"ReportBelowAFile",
       {"-home", home, "-installdir", install, "-report", dir_.Join("a file/review.json")},
       "kestrane: -report '" + dir_.Join("a file/review.json") +
           "' cannot be written: its directory '" + dir_.Join("a file") + "' does not exist.\n"},
      {"BackupBelowAFile",
       {"-home", home, "-installdir", install, "-backup", dir_.Join("a file/backups/today")},
       "kestrane: -backup '" + dir_.Join("a file/backups/today") + "' cannot be made: '" +
           dir_.Join("a file") + "' is not a directory.\n"},
      {"TrailingSlashShownOnce",
       {"-home", missing + "/", "-installdir", install},
       "kestrane: -home '" + missing + "/' does not exist.\n"},
  };
  const std::vector<std::vector<std::uint8_t>> before = Gits();
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-module", kModule,       "-template",
                                     "gob01",   "-objecttype", "creature"};
    args.insert(args.end(), c.places.begin(), c.places.end());
    const ProcessResult result = RunWithError(args);
    EXPECT_EQ(result.status, 255) << c.what;
    EXPECT_EQ(result.out, "") << c.what;
    EXPECT_EQ(result.err, c.error) << c.what;
    EXPECT_EQ(Gits(), before) << c.what;
    EXPECT_EQ(testfs::ListNames(tmp_), std::vector<std::string>{}) << c.what;
  }
  EXPECT_FALSE(testfs::Exists(dir_.Join("reports"))) << "nothing is created";
}

// A destination that can serve is accepted: the backup directory is made
// by the run, below the nearest directory that exists.
TEST_F(BuilderMistakesTest, DestinationsThatCanServeAreAccepted) {
  WriteModule();
  const ProcessResult result = RunWithError(Arguments(
      {"gob01"}, {"creature"},
      {"-backup", dir_.Join("backups/2026-12-22"), "-report", dir_.Join("refresh.json")}));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(testfs::Exists(dir_.Join("backups/2026-12-22/market.git")));
  EXPECT_TRUE(testfs::Exists(dir_.Join("refresh.json")));
  EXPECT_EQ(testfs::ListNames(dir_.Join("backups/2026-12-22")),
            (std::vector<std::string>{"Quay Side.git", "market.git"}))
      << "the check leaves nothing behind";
}

// A module that is not found: the error line as always, then on standard
// error every place it was looked for, and a hint for a name given as a file.
TEST_F(BuilderMistakesTest, ModuleNotFoundNamesThePlacesLookedAt) {
  WriteModule();
  for (const std::string module : {"Harbor Town", "testmod.mod"}) {
    const ProcessResult result =
        RunWithError({"-module", module, "-home", tree_.home() + "/", "-installdir",
                      tree_.install(), "-template", "gob01", "-objecttype", "creature"});
    EXPECT_EQ(result.status, 1);
    const std::string error_line = "ERROR: Exception 'Couldn't locate module file.'.\n";
    ASSERT_GE(result.out.size(), error_line.size());
    EXPECT_EQ(result.out.substr(result.out.size() - error_line.size()), error_line);
    for (const std::string& place :
         {tree_.home() + "/Modules/" + module + ".mod", tree_.home() + "/Modules/" + module + "/",
          tree_.install() + "/Modules/" + module + "/",
          tree_.install() + "/nwm/" + module + ".nwm"}) {
      EXPECT_NE(result.err.find(" " + place), std::string::npos) << place << "\n" << result.err;
    }
    EXPECT_EQ(result.err.find("//"), std::string::npos) << result.err;
    EXPECT_EQ(
        result.err.find("-module takes the module's resource name alone") != std::string::npos,
        module == "testmod.mod")
        << result.err;
  }
}

// What was wrong with a command line, on standard error after the usage
// text or message that standard output always showed.
TEST(CommandLineCulprit, StandardErrorNamesTheArgument) {
  TempDir dir;
  const std::vector<std::string> complete = {"-module",     "m",        "-home",     dir.path(),
                                             "-installdir", dir.path(), "-template", "t"};
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string error;
  };
  const std::vector<std::string> with_type = {"-objecttype", "creature"};
  const Case cases[] = {
      {"UnknownOption",
       {"-module", "m", "-tempalte", "guard01"},
       "kestrane: unrecognized argument '-tempalte' (kestrane -help lists the options).\n"},
      {"ValueMissing",
       {"-module", "m", "-objecttype", "door", "-template"},
       "kestrane: -template needs a value after it, and it stands last on the command line.\n"},
      {"InvalidType",
       {"-objecttype", "Lamp"},
       "kestrane: invalid object type 'Lamp'; the object types are tree, waypoint, "
       "placedeffect, placeable, door, item, environmentobject, light, creature, trigger, "
       "sound, staticcamera, store, encounter, and all.\n"},
      // The system's own reason follows (its words differ between systems).
      {"MissingResponseFile",
       {"@" + dir.Join("refresh.txt")},
       "kestrane: response file '" + dir.Join("refresh.txt") + "' could not be read: "},
      {"ResponseFileIsADirectory",
       {"@" + dir.path()},
       "kestrane: response file '" + dir.path() + "' could not be read: "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {KESTRANE_BINARY};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult result = RunProcess(arguments);
    EXPECT_EQ(result.status, 255) << c.what;
    if (c.error.back() == '\n') {
      EXPECT_EQ(result.err, c.error) << c.what;
    } else {
      EXPECT_EQ(result.err.rfind(c.error, 0), 0u) << c.what << ": " << result.err;
      EXPECT_GT(result.err.size(), c.error.size() + 1) << "the reason is given";
      EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "in one line";
    }
  }
}

// The README's layout: refresh.txt in a directory of its own names
// templates.txt beside it, and the tool is run from anywhere.
TEST_F(BuilderMistakesTest, NestedResponseFilesAreReadBesideTheFileThatNamesThem) {
  WriteModule();
  testfs::WriteFile(dir_.Join("rf/refresh.txt"),
                    "-module\n" + std::string(kModule) + "\n-home\n" + tree_.home() +
                        "\n-installdir\n" + tree_.install() +
                        "\n-objecttype\ncreature\n@templates.txt\n@lists/more.txt\n");
  testfs::WriteFile(dir_.Join("rf/templates.txt"), "-template\ngob01\n");
  testfs::WriteFile(dir_.Join("rf/lists/more.txt"), "-template\nother\n@../kinds.txt\n");
  testfs::WriteFile(dir_.Join("rf/kinds.txt"), "-objecttype\ndoor\n");
  // A file of the same name in the current directory is not the one meant.
  testfs::WriteFile(dir_.Join("templates.txt"), "-template\nwrong\n");
  const ProcessResult result = RunWithError({"@rf/refresh.txt", "-dryrun"}, dir_.path());
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("(template gob01.utc)"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("templates that matched no instance: other\n"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("wrong"), std::string::npos) << result.err;
}

// Spaces and tabs at the end of a response file's line are not part of the
// argument: "Tag " excludes Tag, "gob01 " matches gob01.
TEST_F(BuilderMistakesTest, TrailingBlanksInResponseFilesAreDropped) {
  WriteModule();
  testfs::WriteFile(dir_.Join("refresh.txt"),
                    "-module \n" + std::string(kModule) + "\t\n-home\n" + tree_.home() +
                        " \n-installdir\n" + tree_.install() +
                        "\n-objecttype \t\ncreature\r\n-template\ngob01 \r\n"
                        "-excludefield\nTag \t \n");
  const ProcessResult result = RunWithError({"@" + dir_.Join("refresh.txt")});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.err.find("matched no instance"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("-excludefield labels"), std::string::npos) << result.err;
  // The tags stay, the hit points come from the template.
  const std::vector<std::uint8_t> git = testfs::ReadFile(ModuleFile("market.git"));
  const std::string text(git.begin(), git.end());
  EXPECT_NE(text.find("OLD"), std::string::npos);
  EXPECT_EQ(text.find("NEW_GOBLIN"), std::string::npos);
}

// A home directory given with a trailing separator: the report's paths
// have no doubled separators.
TEST_F(BuilderMistakesTest, ReportPathsHaveNoDoubledSeparators) {
  WriteModule();
  const ProcessResult result =
      RunWithError({"-module", kModule, "-home", tree_.home() + "/", "-installdir",
                    tree_.install() + "//", "-template", "gob01", "-objecttype", "creature",
                    "-backup", dir_.Join("backups") + "/", "-report", dir_.Join("r.json")});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::uint8_t> report = testfs::ReadFile(dir_.Join("r.json"));
  std::string text(report.begin(), report.end());
  // The command line is kept as it was typed; the paths the run found are not.
  text = text.substr(text.find("\"module\""));
  EXPECT_NE(text.find("Modules/testmod/market.git\""), std::string::npos) << text;
  EXPECT_NE(text.find("backups/market.git\""), std::string::npos) << text;
  EXPECT_EQ(text.find("//"), std::string::npos) << text;
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
