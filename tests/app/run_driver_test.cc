// The run of the built tool over a whole module: the area list, the errors
// that end a run, archived modules and the sample game.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/app/area_fixtures.h"
#include "support/app/end_to_end_fixture.h"
#include "support/app/gff_description.h"
#include "support/app/log_lines.h"
#include "support/app/sample_game.h"
#include "support/common/test_system.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {

namespace apptest {
namespace {

using gfftest::ExoString;

// One element of the module's area list. The area's name has to stay the first field, because a
// test below relabels fields[0] to make it unreadable.
gfftest::Struct AreaElement(const std::string& name) {
  gfftest::Struct element;
  element.type = 6;
  element.fields.push_back(gfftest::ResRefField("Area_Name", name));
  return element;
}

// The instance carries the tag OLD and the template below the tag NEW, so a refresh that took
// place shows in the .git file.
gfftest::Struct GoblinGit() {
  return AreaGit({{"Creature List", {Instance("gob01", {ExoString("Tag", "OLD")})}}});
}

restest::File GoblinTemplate() {
  gfftest::Struct root;
  root.fields.push_back(ExoString("Tag", "NEW"));
  return GffFile("gob01.utc", root, "UTC ");
}

// A .git laid out unlike the tool's writer, so a rewrite shows in its bytes.
restest::File UnusualGit(const std::string& area, const gfftest::Struct& git) {
  gfftest::EncodeOptions options;
  options.file_type = "GIT ";
  options.order = {gfftest::Block::kLabels,       gfftest::Block::kStructs,
                   gfftest::Block::kFields,       gfftest::Block::kListIndices,
                   gfftest::Block::kFieldIndices, gfftest::Block::kFieldData};
  return {area + ".git", gfftest::Encode(git, options)};
}

class RunDriverTest : public EndToEndTest {};

TEST_F(RunDriverTest, ErrorInTheThirdOfFiveAreasEndsTheRunAfterTwo) {
  enum Fault { kNoTag, kNoGit, kGitNotGff, kNoAreaName };
  struct Case {
    Fault fault;
    const char* error;
  };
  const Case cases[] = {
      {kNoTag, "Failed to read area Tag"},
      {kNoGit, "Failed to locate RESREF 'area3'"},
      {kGitNotGff, "Unrecognized GFF version."},
      {kNoAreaName, "Mod_Area_list element is missing Area_Name."},
  };
  for (const Case& c : cases) {
    TempDir scratch;
    // Each case builds a module of its own in a fresh directory instead of using the fixture's
    // tree, so nothing of one case's module is left for the next.
    restest::GameTree tree(scratch.path());
    tree.AddDialogTlk({"x"});
    gfftest::Struct ifo;
    ifo.fields.push_back(gfftest::LocString("Mod_Name", 0xFFFFFFFF, {{0, "Five"}}));
    std::vector<gfftest::Struct> areas;
    std::vector<restest::File> files = {GoblinTemplate()};
    for (int i = 1; i <= 5; ++i) {
      const std::string area = "area" + std::to_string(i);
      areas.push_back(AreaElement(area));
      gfftest::Struct are = AreaAre("Area " + std::to_string(i), "TAG" + std::to_string(i));
      // Each fault touches the third area only. This one relies on Tag being the last field that
      // AreaAre adds.
      if (i == 3 && c.fault == kNoTag) are.fields.pop_back();
      // The element stays in the list and only its label is misspelt, so the list still has five
      // entries and the third has no readable name.
      if (i == 3 && c.fault == kNoAreaName) areas.back().fields[0].label = "Area_Nam";
      files.push_back(GffFile(area + ".are", are, "ARE "));
      // The .are file has already been added, so the area itself can be found and only its .git is
      // missing.
      if (i == 3 && c.fault == kNoGit) continue;
      if (i == 3 && c.fault == kGitNotGff) {
        // The text is longer than the 56 bytes of a GFF header, so the reader gets as far as the
        // version before it refuses the file.
        files.push_back(restest::TextFile(area + ".git", std::string(80, 'x')));
        continue;
      }
      files.push_back(UnusualGit(area, GoblinGit()));
    }
    ifo.fields.push_back(gfftest::ListField("Mod_Area_list", areas));
    files.push_back(GffFile("module.ifo", ifo, "IFO "));
    const std::string module = tree.AddModuleDirectory(restest::Root::kHome, kModule, files);
    std::vector<std::vector<std::uint8_t>> before;
    for (int i = 1; i <= 5; ++i) {
      const std::string git = module + "/area" + std::to_string(i) + ".git";
      // A missing .git counts as empty bytes. The comparison after the run then also shows that
      // the tool did not create one for the third area.
      before.push_back(testfs::Exists(git) ? testfs::ReadFile(git) : std::vector<std::uint8_t>{});
    }

    ProgramResult result =
        RunProgram(KESTRANE_BINARY,
                   {"-module", kModule, "-home", tree.home(), "-installdir", tree.install(),
                    "-template", "gob01", "-objecttype", "creature"},
                   tmp_);
    EXPECT_EQ(result.exit_status, 1) << c.error;
    // The log must hold the first two areas in full and then the error line. Areas four and five
    // are sound but must leave no line, even if work on them had begun, and the closing line of a
    // finished run is absent.
    std::string expected = LoadingLines("Five");
    for (int i = 1; i <= 2; ++i) {
      expected += UpdatingLine("Area " + std::to_string(i), "TAG" + std::to_string(i)) +
                  RefreshingLine(0, "creature", "gob01", "utc");
    }
    expected += ErrorLine(c.error);
    EXPECT_EQ(result.output, expected) << c.error;
    for (int i = 1; i <= 5; ++i) {
      const std::string git = module + "/area" + std::to_string(i) + ".git";
      std::vector<std::uint8_t> now =
          testfs::Exists(git) ? testfs::ReadFile(git) : std::vector<std::uint8_t>{};
      // What was finished before the error stays written. From the third area on, each file must
      // be as it was; area i is kept at before[i - 1].
      if (i <= 2) {
        EXPECT_NE(now, before[i - 1]) << c.error << ": area " << i << " was not rewritten";
      } else {
        EXPECT_EQ(now, before[i - 1]) << c.error << ": area " << i << " was touched";
      }
    }
    EXPECT_EQ(testfs::ListNames(tmp_), std::vector<std::string>{});
  }
}

TEST_F(RunDriverTest, ModuleInformationWithoutNameOrAreas) {
  struct Case {
    bool has_name;
    bool has_empty_list;
  };
  // The four cases combine a module with and without a name and an area list that is absent or
  // empty. A missing name is logged as an empty one, and either form of the list ends in a normal
  // finish.
  for (const Case c :
       {Case{false, false}, Case{true, false}, Case{true, true}, Case{false, true}}) {
    gfftest::Struct ifo;
    ifo.fields.push_back(ExoString("Mod_CustomTlk", ""));
    if (c.has_name)
      ifo.fields.push_back(gfftest::LocString("Mod_Name", 0xFFFFFFFF, {{0, "Empty"}}));
    if (c.has_empty_list) ifo.fields.push_back(gfftest::ListField("Mod_Area_list", {}));
    // An area that is not listed is not touched.
    restest::File git = UnusualGit("area01", GoblinGit());
    tree_.AddModuleDirectory(restest::Root::kHome, kModule,
                             {GffFile("module.ifo", ifo, "IFO "), git, GoblinTemplate(),
                              GffFile("area01.are", AreaAre("A", "T"), "ARE ")});

    ProgramResult result = Run(Arguments({"gob01"}, {"creature"}));
    EXPECT_EQ(result.output, LoadingLines(c.has_name ? "Empty" : "") + kFinishedLine);
    // The file has an unusual layout, so even a rewrite that changed no field would show in its
    // bytes.
    EXPECT_EQ(testfs::ReadFile(ModuleFile("area01.git")), git.data);
  }
}

TEST_F(RunDriverTest, MissingModuleEndsTheRunWithTheErrorLine) {
  ProgramResult result = Run(Arguments({"gob01"}, {"creature"}));
  EXPECT_EQ(result.exit_status, 1);
  // The log has this warning twice before the error line. The module's resources are asked for
  // twice, and the failure ends the run only after that.
  const std::string warning =
      "WARNING: Exception 'Couldn't locate module file.' loading module resources.  The area map "
      "may not function.\n";
  EXPECT_EQ(result.output,
            "Loading module...\n" + warning + warning + ErrorLine("Couldn't locate module file."));
}

TEST_F(RunDriverTest, ArchivedModuleIsProcessedButEachAreaIsReportedUnsaved) {
  restest::ModuleInfo info;
  info.name = "Packed";
  info.areas = {"area01", "area02"};
  std::vector<restest::File> files = {restest::ModuleIfoFile(info), GoblinTemplate()};
  for (const char* area : {"area01", "area02"}) {
    // The area's file name also serves as its displayed name, which is why the expected lines
    // below can use the same string for both.
    for (restest::File& file : AreaFiles(area, area, "T", GoblinGit())) files.push_back(file);
  }
  const std::string archive = tree_.AddModuleArchive(restest::Root::kHome, kModule, files);
  const std::vector<std::uint8_t> before = testfs::ReadFile(archive);

  // Workers side by side, and one worker whose files wait for their turn.
  for (const std::vector<std::string>& jobs :
       {std::vector<std::string>{}, std::vector<std::string>{"-jobs", "1"}}) {
    SCOPED_TRACE(jobs.empty() ? "all workers" : "-jobs 1");
    ProgramResult result = Run(Arguments({"gob01"}, {"creature"}, jobs));
    // Nothing the run refreshed was saved.
    EXPECT_EQ(result.exit_status, 1);
    std::string expected = LoadingLines("Packed");
    for (const char* area : {"area01", "area02"}) {
      expected += UpdatingLine(area, "T") + RefreshingLine(0, "creature", "gob01", "utc") +
                  "WARNING: Area " + area +
                  " lies inside an archive, so its refreshed instances were not saved (only "
                  "modules in directory form can be rewritten).\n";
    }
    // The run goes through both areas and logs its normal finish; only the exit status and the
    // warnings tell that nothing was saved.
    EXPECT_EQ(result.output, expected + kFinishedLine);
    EXPECT_EQ(testfs::ReadFile(archive), before);
  }
}

TEST_F(RunDriverTest, AreaFileThatCannotBeWrittenIsReportedAndTheRunGoesOn) {
  // A big first area and a small second one; the run may write files of a
  // few kilobytes only, so the first rewrite fails and the second succeeds.
  std::vector<gfftest::Struct> crowd;
  // The padding is there for size alone: 200 instances with 40 characters each are 8000 bytes
  // before any structure is counted, and the check below makes sure that the whole exceeds 16384.
  for (int i = 0; i < 200; ++i) {
    crowd.push_back(
        Instance("gob01", {ExoString("Tag", "OLD"), ExoString("Padding", std::string(40, 'p'))}));
  }
  restest::ModuleInfo info;
  info.name = "Tight";
  info.areas = {"big", "small"};
  restest::File big_git = UnusualGit("big", AreaGit({{"Creature List", crowd}}));
  restest::File small_git = UnusualGit("small", GoblinGit());
  // Shells count the limit of 8 set below in blocks of 512 or 1024 bytes, which gives 4096 or
  // 8192. The big file lies above both values and the small one below both, so the test does not
  // depend on the shell.
  ASSERT_GT(big_git.data.size(), 16384u);
  ASSERT_LT(small_git.data.size(), 1024u);
  AddModule(info,
            {GffFile("big.are", AreaAre("Big", "B"), "ARE "), big_git,
             GffFile("small.are", AreaAre("Small", "S"), "ARE "), small_git, GoblinTemplate()});
  const std::vector<std::string> names_before = testfs::ListNames(ModuleDirectory());

  // This only tries whether a limit can be set. The temporary object is gone at the end of the
  // condition, so the limit of 1 GiB does not apply to the rest of the test.
  if (!testsys::ScopedFileSizeLimit(1u << 30).active()) GTEST_SKIP() << "no file size limit here";
  const std::vector<std::uint8_t> small_before = testfs::ReadFile(ModuleFile("small.git"));
  // Workers side by side, and one worker whose files wait for their turn.
  for (const std::vector<std::string>& jobs :
       {std::vector<std::string>{}, std::vector<std::string>{"-jobs", "1"}}) {
    SCOPED_TRACE(jobs.empty() ? "all workers" : "-jobs 1");
    // The pass before has rewritten the small file, so it is put back for the next one. The big
    // file needs no such step, because its rewrite fails each time.
    testfs::WriteFile(ModuleFile("small.git"), small_before);
    // Going over the limit raises SIGXFSZ, which ends a process by default. An ignored signal
    // stays ignored across exec, so the tool sees a failed write with "File too large" instead.
    // The argument after the script becomes $0, here the binary, and the remaining ones become
    // "$@".
    std::vector<std::string> args = {"-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\"",
                                     KESTRANE_BINARY};
    for (const std::string& arg : Arguments({"gob01"}, {"creature"}, jobs)) args.push_back(arg);
    ProgramResult result = RunProgram("/bin/sh", args, tmp_);
    EXPECT_EQ(result.exit_status, 1);
    std::string expected = LoadingLines("Tight") + UpdatingLine("Big", "B");
    for (unsigned i = 0; i < crowd.size(); ++i)
      expected += RefreshingLine(i, "creature", "gob01", "utc");
    expected += "WARNING: Failed to write area instance file '" + ModuleFile("big.git") +
                "' (File too large).\n";
    expected += UpdatingLine("Small", "S") + RefreshingLine(0, "creature", "gob01", "utc");
    // The file is named by the path the module's directory handed out, which
    // may double a separator.
    std::string output = result.output;
    // Each step removes one slash and searches again from the start, so a longer row of slashes
    // also shrinks to one.
    for (std::string::size_type at; (at = output.find("//")) != std::string::npos;)
      output.erase(at, 1);
    EXPECT_EQ(output, expected + kFinishedLine);
    EXPECT_EQ(testfs::ReadFile(ModuleFile("big.git")), big_git.data);
    EXPECT_NE(testfs::ReadFile(ModuleFile("small.git")), small_git.data);
    EXPECT_EQ(testfs::ListNames(ModuleDirectory()), names_before);  // no temporary file left
    EXPECT_EQ(testfs::ListNames(tmp_), std::vector<std::string>{});
  }
}

// What runs killed outright left in the module goes before anything of the
// module is read, and the module loads as if it had never been there; a
// directory with such a name is no leftover, and its templates are found. A
// dry run leaves everything where it is and logs what the real run logs.
TEST_F(RunDriverTest, LeftoversGoBeforeTheLoadWhichSeesTheModuleWithoutThem) {
  restest::ModuleInfo info;
  info.name = "Left";
  info.areas = {"area01", "Area 02"};
  std::vector<restest::File> files;
  for (const char* area : {"area01", "Area 02"}) {
    for (restest::File& file : AreaFiles(area, area, "T", GoblinGit())) files.push_back(file);
  }
  restest::File in_directory = GoblinTemplate();
  // The template lies inside a directory whose name has the form of a leftover. If the run removed
  // or ignored that directory, gob01 would not be found and the tags would stay OLD.
  in_directory.name = "kept.kestrane-1f-2.tmp/" + in_directory.name;
  files.push_back(in_directory);
  AddModule(info, files);
  const std::vector<std::string> leftovers = {"area01.git.kestrane-1f-0.tmp",
                                              "Area 02.git.kestrane-1f-1.tmp"};
  for (const std::string& name : leftovers) testfs::WriteFile(ModuleFile(name), "half a file");
  // The names are listed with the leftovers in place, so the same list serves as it stands for the
  // dry run and, less the leftovers, for the real one.
  const std::vector<std::string> names_before = testfs::ListNames(ModuleDirectory());

  std::string expected = LoadingLines("Left");
  for (const char* area : {"area01", "Area 02"})
    expected += UpdatingLine(area, "T") + RefreshingLine(0, "creature", "gob01", "utc");
  expected += kFinishedLine;
  // The dry run has to come first, because the real run removes the leftovers that it is meant to
  // leave alone.
  const ProgramResult dry = Run(Arguments({"gob01"}, {"creature"}, {"-dryrun"}));
  EXPECT_EQ(dry.output, expected);
  EXPECT_EQ(testfs::ListNames(ModuleDirectory()), names_before);

  const ProgramResult real = Run(Arguments({"gob01"}, {"creature"}, {"-jobs", "2"}));
  EXPECT_EQ(real.exit_status, 0);
  EXPECT_EQ(real.output, expected);
  // The expected names are derived from the earlier listing, so the test also fails if the run
  // removes anything else or leaves a new file behind.
  std::vector<std::string> names_after = names_before;
  for (const std::string& name : leftovers)
    names_after.erase(std::find(names_after.begin(), names_after.end(), name));
  EXPECT_EQ(testfs::ListNames(ModuleDirectory()), names_after);
  for (const char* git : {"area01.git", "Area 02.git"}) {
    EXPECT_EQ(DescribeList(ModuleFile(git), "Creature List"),
              std::vector<std::string>{Describe(Instance("gob01", {ExoString("Tag", "NEW")}))})
        << git;
  }
}

TEST_F(RunDriverTest, SampleGameRunsTheSameFromEveryFreshCopy) {
  // Indices count within each list of an area, so they start again at 0 for every type. In the
  // woods the first chest line has index 1, as instance 0 of that list is not refreshed. The
  // ghost01 warning does not make the run fail.
  const std::string expected =
      LoadingLines("Sample Module") + UpdatingLine("Castle Gate", "AREA_GATE") +
      RefreshingLine(0, "placeable", "chest01", "utp") +
      RefreshingLine(0, "door", "door_oak", "utd") +
      RefreshingLine(0, "creature", "guard01", "utc") +
      RefreshingLine(1, "creature", "goblin01", "utc") +
      RefreshingLine(2, "creature", "ghost01", "utc") + LocatingWarning("ghost01", "utc") +
      UpdatingLine("Castle Keep", "AREA_KEEP") + RefreshingLine(0, "creature", "goblin01", "utc") +
      RefreshingLine(1, "creature", "goblin01", "utc") +
      RefreshingLine(0, "store", "merchant01", "utm") +
      UpdatingLine("Whispering Woods", "AREA_WOODS") +
      RefreshingLine(1, "placeable", "chest01", "utp") +
      RefreshingLine(0, "creature", "goblin01", "utc") + kFinishedLine;
  const std::string root = dir_.Join("sample");
  for (int run = 0; run < 2; ++run) {
    // The game is written over the one that the pass before refreshed. Equal output and status in
    // the second pass show that this brings back everything the run reads.
    WriteSampleGame(root);
    ProgramResult result = Run(SampleGameArguments(root));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, expected) << "run " << run;
  }
  // The hak's goblin hides the module directory's older one.
  const std::vector<std::string> goblins =
      DescribeList(root + "/home/Modules/sample/keep.git", "Creature List");
  // The size is asserted first, because goblins[0] below must not be read from an empty list.
  ASSERT_EQ(goblins.size(), 2u);
  EXPECT_NE(goblins[0].find(Describe(ExoString("Tag", "GOBLIN_RAIDER"))), std::string::npos)
      << goblins[0];
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
