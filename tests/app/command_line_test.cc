// The command line as a builder meets it: the built program's exact output
// and exit status.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/help_text.h"
#include "app/object_type_table.h"
#include "support/common/run_process.h"
#include "support/common/temp_dir.h"
#include "support/common/test_system.h"

namespace kestrane {

namespace {

// The expected texts below are built on this list, which ends both the usage text and the invalid
// type message. These constants are initialised from top to bottom, so each piece has to be
// defined before the text that uses it. The names stand in the same order as the rows checked in
// the ObjectTypeTable test, so adding or moving a type means changing both places.
const std::string kTypeList =
    "   tree\n   waypoint\n   placedeffect\n   placeable\n   door\n   item\n"
    "   environmentobject\n   light\n   creature\n   trigger\n   sound\n   staticcamera\n"
    "   store\n   encounter\n";

const std::string kUsage =
    "Kestrane\n"
    "\n"
    "This program copies data from the specified template(s) to placed object\n"
    "instances of the given object type(s) within a directory mode module.\n"
    "Only directory mode modules are supported!\n"
    "\n"
    "Optionally, a list of GFF fields may be excluded from updating via the\n"
    "usage of the -excludefield parameter (for example,\n"
    "-excludefield ModelScale).  Use a GFF editor to pick the fields to\n"
    "exclude (if desired).\n"
    "\n"
    "Usage: Kestrane -home <homedir> -installdir <installdir>\n"
    "                          -module <module resource name> [-nwn1]\n"
    "                          -template <first template name to update>\n"
    "                          [-template <additional template name N...>]\n"
    "                          -objecttype <first object type to match>\n"
    "                          [-objecttype <additional object type N...>]\n"
    "                          [-excludefield <exclude field 1...>]\n"
    "\n"
    "Legal object types are:\n" +
    kTypeList;

// Unlike the other rejections, this one prints no usage text before its message.
const std::string kInvalidType =
    "Invalid object type specified.  Legal object types are as follows:\n" + kTypeList;
// This and the texts that follow are the whole usage text, an empty line and then a single reason,
// because the program's output is compared in full.
const std::string kUnrecognized = kUsage + "\nUnrecognized command line argument.\n";
const std::string kNoModule =
    kUsage +
    "\nYou must specify the module resource name of the module to load with -module <module "
    "resource name>.  This is the name of the module directory.  The module resource name "
    "must be enclosed in quotes if it contains spaces.\n";
const std::string kNoHome =
    kUsage +
    "\nYou must specify the NWN2 home directory location with -home <homedir>.  The home "
    "directory is typically the path to your \"Documents\\Neverwinter Nights 2\" directory.  "
    "The directory name must be enclosed in quotes if it contains spaces.\n";
const std::string kNoInstall =
    kUsage +
    "\nYou must specify the NWN2 game installation directory location with -installdir "
    "<installdir>.  The installation directory is typically the path to the Neverwinter Nights "
    "2 directory under Program Files.  The directory name must be enclosed in quotes if it "
    "contains spaces.\n";
const std::string kNoType =
    kUsage +
    "\nYou must specify at least one object type to match (with -objecttype <typename>).\n";
const std::string kBadJobs =
    kUsage +
    "\nThe number of areas to refresh at once (-jobs <n>) must be a whole number from 1 to "
    "1024.\n";
const std::string kNoTemplate =
    kUsage +
    "\nYou must specify at least one template RESREF (no extension) to match (with -template "
    "<resref>).\n";

const std::string kReportTwice =
    kUsage +
    "\n-report may be given twice, once for the JSON report and once for the review page (a "
    "file ending in .html).\n";

// A command line the program must refuse, with the exact text it must print.
struct RejectedCase {
  // Serves as the suffix of the test name as well as the failure label, so it must be unique and
  // hold just letters and digits, or GoogleTest refuses it.
  const char* what;
  std::vector<std::string> arguments;
  // Points at one of the constants above, which last for the whole program, so the long texts are
  // not copied into each case.
  const std::string* output;
};

// GoogleTest finds this by argument type. Without it a failing case would be shown as the raw
// bytes of the struct.
void PrintTo(const RejectedCase& c, std::ostream* os) { *os << c.what; }

class RejectedCommandLine : public testing::TestWithParam<RejectedCase> {};

TEST_P(RejectedCommandLine, PrintsExactlyTheMessageAndFails) {
  std::vector<std::string> arguments = {KESTRANE_BINARY};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  ProcessResult result = RunProcess(arguments);
  EXPECT_EQ(result.out, *GetParam().output);
  // An argument that is wrong in itself is named on standard error; a
  // missing option is said on standard output.
  const bool names_it = GetParam().output == &kUnrecognized || GetParam().output == &kInvalidType;
  EXPECT_EQ(result.err.empty(), !names_it) << result.err;
  EXPECT_EQ(result.status, 255);  // -1
}

// The smallest command line with nothing missing, kept as strict pairs of option and value.
// Without() steps through it two at a time, so a flag that takes no value, such as -nwn1, would
// put the pairs out of step.
const std::vector<std::string> kComplete = {
    "-module", "m", "-home", "h", "-installdir", "i", "-objecttype", "creature", "-template", "t"};

// Copies kComplete except for the pair whose option matches exactly. For example, Without("-home")
// keeps -module m, -installdir i, -objecttype creature and -template t. An option that is not in
// the list leaves the result complete.
std::vector<std::string> Without(const std::string& option) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kComplete.size(); i += 2) {
    if (kComplete[i] != option) {
      out.push_back(kComplete[i]);
      out.push_back(kComplete[i + 1]);
    }
  }
  return out;
}

// Appends after a command line that is already complete, so a rejection can come just from the
// extra arguments and not from a missing option.
std::vector<std::string> With(std::vector<std::string> extra) {
  std::vector<std::string> out = kComplete;
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedCommandLine,
    testing::Values(
        RejectedCase{"NoArguments", {}, &kNoModule},
        RejectedCase{"OnlyModuleMissing", Without("-module"), &kNoModule},
        RejectedCase{"AllLocationsMissing", {"-objecttype", "door", "-template", "t"}, &kNoModule},
        RejectedCase{"HomeMissing", Without("-home"), &kNoHome},
        RejectedCase{"InstallMissing", Without("-installdir"), &kNoInstall},
        RejectedCase{"TypeMissing", Without("-objecttype"), &kNoType},
        RejectedCase{"TemplateMissing", Without("-template"), &kNoTemplate},
        RejectedCase{"ExcludeFieldAloneIsNoTemplate",
                     {"-module", "m", "-home", "h", "-installdir", "i", "-objecttype", "door",
                      "-excludefield", "Tag"},
                     &kNoTemplate},
        RejectedCase{"UnknownType", With({"-objecttype", "lamp"}), &kInvalidType},
        RejectedCase{"UnknownTypeStopsBeforeChecks", {"-objecttype", "lamp"}, &kInvalidType},
        RejectedCase{"UnknownTypeStopsParsing", {"-objecttype", "lamp", "-bogus"}, &kInvalidType},
        RejectedCase{"UnknownOption", With({"-bogus"}), &kUnrecognized},
        RejectedCase{"OptionAsValueIsTakenButUnknownAfter", With({"-module", "-x", "-y"}),
                     &kUnrecognized},
        RejectedCase{"ModuleWithoutValue", With({"-module"}), &kUnrecognized},
        RejectedCase{"HomeWithoutValue", With({"-home"}), &kUnrecognized},
        RejectedCase{"InstallWithoutValue", With({"-installdir"}), &kUnrecognized},
        RejectedCase{"TemplateWithoutValue", With({"-template"}), &kUnrecognized},
        RejectedCase{"ExcludeWithoutValue", With({"-excludefield"}), &kUnrecognized},
        RejectedCase{"TypeWithoutValue", With({"-objecttype"}), &kUnrecognized},
        RejectedCase{"MissingValueBeforeMissingModule", {"-home"}, &kUnrecognized},
        RejectedCase{"ValueLooksLikeOption", {"-module", "-home"}, &kNoHome},
        RejectedCase{"JobsWithoutValue", With({"-jobs"}), &kUnrecognized},
        RejectedCase{"JobsZero", With({"-jobs", "0"}), &kBadJobs},
        RejectedCase{"JobsNotANumber", With({"-jobs", "many"}), &kBadJobs},
        RejectedCase{"JobsNegative", With({"-jobs", "-2"}), &kBadJobs},
        RejectedCase{"JobsTooMany", With({"-jobs", "1025"}), &kBadJobs},
        RejectedCase{"TwoJsonReports", With({"-report", "a.json", "-report", "b.json"}),
                     &kReportTwice},
        RejectedCase{"TwoReviewPages", With({"-report", "a.html", "-report", "b.HTM"}),
                     &kReportTwice}),
    [](const testing::TestParamInfo<RejectedCase>& info) { return info.param.what; });

// An accepted command line goes on to the run phase.
struct AcceptedCase {
  // Used as the test name suffix too, under the same limits as in RejectedCase.
  const char* what;
  std::vector<std::string> arguments;
};

void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.what; }

class AcceptedCommandLine : public testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedCommandLine, PrintsNoCommandLineMessage) {
  std::vector<std::string> arguments = {KESTRANE_BINARY};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  TempDir temp;
  // The directories h and i exist: the run goes on past its checks.
  testfs::MakeDirectories(temp.Join("h"));
  testfs::MakeDirectories(temp.Join("i"));
  ProcessResult result =
      RunProcessIn(temp.path(), arguments, testsys::TemporaryDirectoryEnvironment(temp.Join("h")));
  EXPECT_EQ(result.out.find("Usage:"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Invalid object type"), std::string::npos) << result.out;
  EXPECT_NE(result.status, 255);
}

// The cases cover option and type names in mixed letter case, options given more than once,
// including the single-valued -module, and many types in one command line.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedCommandLine,
    testing::Values(AcceptedCase{"AnyLetterCase",
                                 {"-MODULE", "m", "-Home", "h", "-INSTALLDIR", "i", "-OBJECTTYPE",
                                  "Creature", "-Template", "t", "-NWN1", "-ExcludeField", "Tag"}},
                    AcceptedCase{"RepeatedOptions",
                                 {"-module", "a", "-module", "b", "-home", "h", "-installdir", "i",
                                  "-objecttype", "door", "-objecttype", "door", "-template", "t",
                                  "-template", "u"}},
                    AcceptedCase{"EveryType", {"-module",     "m",
                                               "-home",       "h",
                                               "-installdir", "i",
                                               "-objecttype", "tree",
                                               "-objecttype", "waypoint",
                                               "-objecttype", "placedeffect",
                                               "-objecttype", "placeable",
                                               "-objecttype", "door",
                                               "-objecttype", "item",
                                               "-objecttype", "environmentobject",
                                               "-objecttype", "light",
                                               "-objecttype", "creature",
                                               "-objecttype", "trigger",
                                               "-objecttype", "sound",
                                               "-objecttype", "staticcamera",
                                               "-objecttype", "store",
                                               "-template",   "t"}}),
    [](const testing::TestParamInfo<AcceptedCase>& info) { return info.param.what; });

// Parses in process, with no program started, and expects the outcome that leads to a run. The
// vector is taken by value, so inserting the program name leaves the caller's list unchanged. A
// wrong outcome is recorded without ending the test, and the settings are returned as they then
// stand.
RunSettings Parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "kestrane");
  RunSettings settings;
  // The count includes the program name put in front, as argc does.
  EXPECT_EQ(ParseCommandLine(static_cast<int>(arguments.size()), arguments.data(), &settings),
            CommandLineOutcome::kRun);
  return settings;
}

// Values that repeat or look odd must come through unchanged. The options are interleaved on
// purpose, to show that templates and excluded fields each keep their own order.
TEST(ParseCommandLine, KeepsValuesAsTypedAndInOrder) {
  RunSettings settings =
      Parse({"-module",     "a",    "-home",         "C:\\Users\\me", "-module",       "My Module",
             "-installdir", "-dir", "-template",     "Goblin01",      "-excludefield", "Tag",
             "-template",   " x ",  "-excludefield", "ModelScale",    "-objecttype",   "DOOR",
             "-objecttype", "door", "-nwn1"});
  // The second -module replaces the first, so "a" is gone.
  EXPECT_EQ(settings.module_name, "My Module");
  EXPECT_EQ(settings.home_directory, "C:\\Users\\me");
  // A value starting with a dash is still a value when an option is waiting for one.
  EXPECT_EQ(settings.install_directory, "-dir");
  // The blanks around x are kept, and so is the letter case of Goblin01.
  EXPECT_EQ(settings.template_names, (std::vector<std::string>{"Goblin01", " x "}));
  EXPECT_EQ(settings.excluded_fields, (std::vector<std::string>{"Tag", "ModelScale"}));
  // DOOR and door name the same row, whose bit is 10. Setting it twice leaves the mask at 1024.
  EXPECT_EQ(settings.object_type_mask, 1u << 10);
  EXPECT_TRUE(settings.nwn1);
}

// -report chooses the form by the file's extension: once for each.
TEST(ParseCommandLine, ReportTakesOnePathForEachForm) {
  struct Case {
    std::vector<const char*> reports;
    std::string json;
    std::string page;
  };
  const Case cases[] = {
      {{}, "", ""},
      {{"-report", "r.json"}, "r.json", ""},
      {{"-report", "r"}, "r", ""},
      {{"-report", "html"}, "html", ""},
      {{"-report", "review.html"}, "", "review.html"},
      {{"-report", "Review.HTM"}, "", "Review.HTM"},
      {{"-report", "a b/review.html", "-report", "r.json"}, "r.json", "a b/review.html"},
      {{"-report", "r.json", "-report", "r.html"}, "r.json", "r.html"},
      {{"-report", "r.html.json"}, "r.html.json", ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> arguments = {"-module", "m",          "-home",    "h", "-installdir",
                                          "i",       "-objecttype", "creature", "-template", "t"};
    arguments.insert(arguments.end(), c.reports.begin(), c.reports.end());
    const RunSettings settings = Parse(arguments);
    EXPECT_EQ(settings.report_path, c.json);
    EXPECT_EQ(settings.review_page_path, c.page);
    EXPECT_EQ(WantsReport(settings), !c.json.empty() || !c.page.empty());
  }
}

TEST(ParseCommandLine, JobsDefaultsToTheHardwareAndTakesANumber) {
  const std::vector<const char*> base = {"-module",     "m", "-home",       "h",
                                         "-installdir", "i", "-objecttype", "creature",
                                         "-template",   "t"};
  // Zero means that no -jobs was given. It cannot be confused with a typed value, since -jobs 0 is
  // rejected.
  EXPECT_EQ(Parse(base).jobs, 0u);
  // The first element spells out the pair type so that the type of the whole list can be deduced.
  // "0016" must give 16, which shows that leading zeros do not switch to octal, where it would be
  // 14. 1024 is the largest number accepted.
  for (const auto& [text, value] :
       {std::pair<const char*, unsigned>{"1", 1}, {"8", 8}, {"0016", 16}, {"1024", 1024}}) {
    // A fresh copy on each pass, so that a single -jobs is parsed each time.
    std::vector<const char*> arguments = base;
    arguments.insert(arguments.end(), {"-JOBS", text});
    EXPECT_EQ(Parse(arguments).jobs, value) << text;
  }
}

TEST(ParseCommandLine, EachTypeNameSetsItsRowBit) {
  std::uint32_t all = 0;
  for (const ObjectTypeRow& row : kObjectTypeTable) {
    RunSettings settings = Parse({"-module", "m", "-home", "h", "-installdir", "i", "-template",
                                  "t", "-objecttype", row.type_name});
    EXPECT_EQ(settings.object_type_mask, 1u << row.type_bit) << row.type_name;
    EXPECT_EQ(all & settings.object_type_mask, 0u) << "bit shared by " << row.type_name;
    all |= settings.object_type_mask;
  }
}

TEST(ParseCommandLine, AllChoosesEveryKindInAnyLetterCase) {
  std::uint32_t every = 0;
  for (const ObjectTypeRow& row : kObjectTypeTable) every |= 1u << row.type_bit;
  for (const char* all : {"all", "ALL", "All"}) {
    RunSettings settings = Parse(
        {"-module", "m", "-home", "h", "-installdir", "i", "-template", "t", "-objecttype", all});
    EXPECT_EQ(settings.object_type_mask, every) << all;
  }
  RunSettings mixed = Parse({"-module", "m", "-home", "h", "-installdir", "i", "-template", "t",
                             "-objecttype", "door", "-objecttype", "all"});
  EXPECT_EQ(mixed.object_type_mask, every);
}

// -help and -version answer on standard output alone and end with status 0,
// wherever they stand among accepted options; an earlier wrong argument
// still rejects the command line.
TEST(HelpAndVersion, AnswerOnStandardOutputWithStatusZero) {
  const std::string version = std::string("Kestrane ") + KESTRANE_VERSION + "\n";
  struct Case {
    std::vector<std::string> arguments;
    bool help;
  };
  const Case cases[] = {
      {{"-help"}, true},
      {{"-h"}, true},
      {{"--help"}, true},
      {{"/?"}, true},
      {{"-HELP"}, true},
      {{"-module", "m", "-objecttype", "door", "-help", "-bogus"}, true},
      {{"-version"}, false},
      {{"--version"}, false},
      {{"-Version", "-help"}, false},
  };
  std::string help;
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {KESTRANE_BINARY};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    ProcessResult result = RunProcess(arguments);
    EXPECT_EQ(result.status, 0) << c.arguments[0];
    EXPECT_EQ(result.err, "") << c.arguments[0];
    if (c.help) {
      if (help.empty()) help = result.out;
      EXPECT_EQ(result.out, help) << c.arguments[0];
    } else {
      EXPECT_EQ(result.out, version) << c.arguments[0];
    }
  }

  // The usage text and the type list as a wrong command line prints them,
  // then one paragraph per further option, in lines that fit a console.
  ASSERT_EQ(help.substr(0, kUsage.size()), kUsage);
  EXPECT_EQ(help.substr(kUsage.size(), 24), "\nOptions, one a line:\n  ");
  for (std::size_t i = 0; i < kHelpEntryCount; ++i) {
    const std::string synopsis = kHelpEntries[i].synopsis;
    EXPECT_NE(help.find("\n  " + synopsis + "\n"), std::string::npos) << synopsis;
    // Every option is shown at work.
    EXPECT_NE(std::string(kHelpEntries[i].description).find("\nExample: "), std::string::npos)
        << synopsis;
  }
  EXPECT_EQ(help.find("-template *"), std::string::npos) << "patterns are shown quoted";
  for (const char* option : {"-module <module resource name>",
                             "-home <homedir>",
                             "-installdir <installdir>",
                             "-nwn1",
                             "-template <name>",
                             "-objecttype <type>",
                             "-excludefield <label>",
                             "-objecttype all",
                             "-template <pattern>",
                             "-template <name>.<extension>",
                             "@<file>",
                             "-dryrun",
                             "-onlychanged",
                             "-writearchive",
                             "-jobs <n>",
                             "-report <file>",
                             "-report <file>.html",
                             "-backup <dir>",
                             "-version",
                             "-template '*'",
                             "\nExit status:\n",
                             "      255: ",
                             "      1: ",
                             "\nSummary:\n"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  std::string flowing = help;  // the text with its lines joined again
  for (std::size_t at; (at = flowing.find("\n      ")) != std::string::npos;)
    flowing.replace(at, 7, " ");
  EXPECT_NE(flowing.find("Has no effect on a module in directory form."), std::string::npos)
      << "-writearchive tells where it does nothing";
  std::size_t start = 0;
  for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
  }
  EXPECT_EQ(start, help.size()) << "the text ends with a newline";

  ProcessResult wrong_first = RunProcess({KESTRANE_BINARY, "-bogus", "-help"});
  EXPECT_EQ(wrong_first.out, kUnrecognized);
  EXPECT_EQ(wrong_first.status, 255);
}

TEST(kObjectTypeTable, RowsInProcessingOrder) {
  struct Expected {
    const char* name;
    std::uint32_t bit;
    const char* list;
    ResType type;
  };
  const Expected expected[] = {{"tree", 20, "TreeList", 3003},
                               {"waypoint", 12, "WaypointList", 2058},
                               {"placedeffect", 22, "PlacedFXList", 3011},
                               {"placeable", 9, "Placeable List", 2044},
                               {"door", 10, "Door List", 2042},
                               {"item", 6, "List", 2025},
                               {"environmentobject", 19, "EnvironmentList", 2044},
                               {"light", 21, "LightList", 3005},
                               {"creature", 5, "Creature List", 2027},
                               {"trigger", 7, "TriggerList", 2032},
                               {"sound", 16, "SoundList", 2035},
                               {"staticcamera", 18, "StaticCameraList", 3001},
                               {"store", 14, "StoreList", 2051},
                               {"encounter", 13, "Encounter List", 2040}};
  for (std::size_t i = 0; i < kObjectTypeCount; ++i) {
    EXPECT_STREQ(kObjectTypeTable[i].type_name, expected[i].name);
    EXPECT_EQ(kObjectTypeTable[i].type_bit, expected[i].bit);
    EXPECT_STREQ(kObjectTypeTable[i].instance_list_label, expected[i].list);
    EXPECT_EQ(kObjectTypeTable[i].template_type, expected[i].type);
  }
}

}  // namespace

}  // namespace kestrane
