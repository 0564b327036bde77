// -writearchive in a builder's hands: the archive is replaced as area files
// are (whole or not at all, its mode kept, read-only respected, under the
// module's lock, -backup, -dryrun, -onlychanged, -report), on every form
// the module search finds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/directory_lock.h"
#include "support/app/module_archive.h"
#include "support/app/sample_game.h"
#include "support/common/run_process.h"
#include "support/common/temp_dir.h"

namespace kestrane {

namespace {

using Bytes = std::vector<std::uint8_t>;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct Stat {
  unsigned mode = 0;
  unsigned long long inode = 0;
};

Stat StatOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return {static_cast<unsigned>(st.st_mode & 07777), static_cast<unsigned long long>(st.st_ino)};
}

// Where a case's module lies and what it may touch.
struct Place {
  std::string root;
  std::string module_directory;  // the sample module in directory form, before packing
  std::string archive;
  std::string backup;  // a -backup directory
  std::string report;  // a -report file
};

enum class Expect {
  kOld,        // the archive as it was before the run
  kNew,        // the refreshed archive
  kUntouched,  // the file there before the run, not replaced (same inode)
};

struct Case {
  const char* what;
  std::vector<std::string> extra;  // arguments besides the sample's and -writearchive
  std::function<void(Place*)> before_pack;
  std::function<void(const Place&)> after_pack;
  int status;
  Expect archive;
  std::string out_part;  // with "<archive>" standing for the archive's path
  std::string err_part;
  std::function<void(const Place&)> check;
  bool without_option = false;
};

std::string Fill(std::string text, const Place& place) {
  for (std::size_t at; (at = text.find("<archive>")) != std::string::npos;)
    text.replace(at, 9, place.archive);
  return text;
}

class WriteArchiveSafetyTest : public testing::Test {
 protected:
  WriteArchiveSafetyTest() : tmp_(dir_.Join("tmp")) {}

  Place Lay(const Case& c, bool in_pwc, erftest::EncodeOptions options) {
    Place place;
    place.root = dir_.Join("game");
    testfs::RemoveTree(place.root);
    testfs::RemoveTree(tmp_);
    testfs::MakeDirectories(tmp_);
    apptest::WriteSampleGame(place.root);
    place.module_directory = place.root + "/home/Modules/" + apptest::kSampleModule;
    place.backup = place.root + "/backups/today";
    place.report = place.root + "/report.json";
    if (c.before_pack) c.before_pack(&place);
    place.archive = apptest::PackModuleInPlace(place.module_directory, options);
    if (in_pwc) {
      const std::string pwc = place.root + "/home/pwc/" + apptest::kSampleModule + ".pwc";
      testfs::WriteFile(pwc, testfs::ReadFile(place.archive));
      std::remove(place.archive.c_str());
      place.archive = pwc;
    }
    return place;
  }

  ProcessResult Run(const Place& place, const std::vector<std::string>& extra, bool option) {
    std::vector<std::string> arguments = {KESTRANE_BINARY};
    for (const std::string& argument : apptest::SampleGameArguments(place.root))
      arguments.push_back(argument);
    if (option) arguments.push_back("-writearchive");
    for (const std::string& argument : extra) arguments.push_back(Fill(argument, place));
    return RunProcess(arguments, {"TMPDIR=" + tmp_});
  }

  TempDir dir_;
  std::string tmp_;
};

TEST_F(WriteArchiveSafetyTest, TheArchiveIsReplacedWholeOrLeftAsItWas) {
  // What an undisturbed run makes of the packed sample.
  const erftest::EncodeOptions options = apptest::ModuleArchiveOptions(32);
  Place reference = Lay({}, false, options);
  const Bytes old_bytes = testfs::ReadFile(reference.archive);
  ASSERT_EQ(Run(reference, {}, true).status, 0);
  const Bytes new_bytes = testfs::ReadFile(reference.archive);
  ASSERT_NE(new_bytes, old_bytes);

  std::unique_ptr<platform::DirectoryLock> held;
  const std::vector<Case> cases = {
      {"without the option, as before",
       {},
       {},
       {},
       1,
       Expect::kOld,
       "lies inside an archive, so its refreshed instances were not saved",
       "",
       {},
       true},
      {"dry run",
       {"-dryrun"},
       {},
       {},
       0,
       Expect::kOld,
       "",
       "  module archive left as it was: <archive> (dry run)\n",
       {},
       false},
      {"backup",
       {"-backup", "<backup>"},
       {},
       {},
       0,
       Expect::kNew,
       "",
       "  module archive rewritten: <archive>\n",
       [&](const Place& place) {
         EXPECT_EQ(testfs::ReadFile(place.backup + "/sample.mod"), old_bytes);
       },
       false},
      {"read-only archive",
       {},
       {},
       [](const Place& place) { ::chmod(place.archive.c_str(), 0444); },
       1,
       Expect::kOld,
       "WARNING: Module archive '<archive>' was not rewritten (read-only file); it stays as it "
       "was.\n",
       "  module archive not rewritten, the old one stays: <archive> (read-only file)\n",
       {},
       false},
      {"permission bits kept",
       {},
       {},
       [](const Place& place) { ::chmod(place.archive.c_str(), 0604); },
       0,
       Expect::kNew,
       "",
       "",
       [](const Place& place) { EXPECT_EQ(StatOf(place.archive).mode, 0604u); },
       false},
      {"a damaged area ends the run",
       {},
       [](Place* place) {
         testfs::WriteFile(place->module_directory + "/keep.git", std::string("GIT V3.2 broken"));
       },
       {},
       1,
       Expect::kOld,
       "ERROR: Exception",
       "  module archive not rewritten, the old one stays: <archive> (the run ended early)\n",
       {},
       false},
      {"an area whose .git a hak pack hides is not saved",
       {},
       [](Place* place) {
         // The module's hak carries only a copy of one area's .git.
         erftest::EncodeOptions hak;
         hak.file_type = "HAK ";
         hak.version = "V1.1";
         testfs::WriteFile(
             place->root + "/home/HAK/sample_hak.hak",
             erftest::Encode(
                 {{"woods", 2023, testfs::ReadFile(place->module_directory + "/woods.git")}}, hak));
       },
       {},
       1,
       Expect::kOld,
       "WARNING: Area woods cannot be written into the module archive",
       "  module archive not rewritten, the old one stays: <archive> (not every area was saved)\n",
       {},
       false},
      {"another run holds the lock",
       {},
       {},
       [&](const Place& place) {
         held = std::make_unique<platform::DirectoryLock>();
         ASSERT_EQ(held->TryLock(place.root + "/home/Modules"),
                   platform::DirectoryLock::Result::kLocked);
       },
       1,
       Expect::kOld,
       "Another run is working on the module in '",
       "",
       {},
       false},
      {"temporary files of a killed run",
       {},
       {},
       [](const Place& place) {
         testfs::WriteFile(place.archive + ".kestrane-99-0.tmp", std::string("left over"));
         testfs::WriteFile(place.root + "/home/Modules/other.mod.kestrane-99-0.tmp",
                           std::string("another module's"));
       },
       0,
       Expect::kNew,
       "",
       "Removed temporary file '<archive>.kestrane-99-0.tmp' left by an interrupted run.",
       [](const Place& place) {
         EXPECT_FALSE(testfs::Exists(place.archive + ".kestrane-99-0.tmp"));
         EXPECT_TRUE(testfs::Exists(place.root + "/home/Modules/other.mod.kestrane-99-0.tmp"))
             << "another module's temporary file is not this run's to remove";
       },
       false},
      {"nothing changes with -onlychanged",
       {"-onlychanged"},
       {},
       [&](const Place& place) { testfs::WriteFile(place.archive, new_bytes); },
       0,
       Expect::kUntouched,
       "",
       "  module archive left as it was: <archive> (no area changed)\n",
       {},
       false},
      {"refreshed again, the same bytes",
       {},
       {},
       [&](const Place& place) { testfs::WriteFile(place.archive, new_bytes); },
       0,
       Expect::kNew,
       "",
       "  module archive rewritten: <archive>\n",
       {},
       false},
      {"report lists the areas as rewritten",
       {"-report", "<report>"},
       {},
       {},
       0,
       Expect::kNew,
       "",
       "",
       [](const Place& place) {
         const Bytes report = testfs::ReadFile(place.report);
         const std::string text(report.begin(), report.end());
         EXPECT_TRUE(Contains(text, "\"outcome\": \"rewritten\"")) << text;
         EXPECT_FALSE(Contains(text, "not saved")) << text;
         EXPECT_TRUE(Contains(text, "\"archive\": {")) << text;
         EXPECT_TRUE(Contains(text, "\"laid_out_anew\": false")) << text;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place place = Lay(c, false, options);
    if (c.after_pack) c.after_pack(place);
    const Bytes before = testfs::ReadFile(place.archive);
    const Stat stat_before = StatOf(place.archive);
    std::vector<std::string> extra = c.extra;
    for (std::string& argument : extra) {
      if (argument == "<backup>") argument = place.backup;
      if (argument == "<report>") argument = place.report;
    }
    const ProcessResult result = Run(place, extra, !c.without_option);
    held.reset();
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    switch (c.archive) {
      case Expect::kOld:
        EXPECT_EQ(testfs::ReadFile(place.archive), before);
        break;
      case Expect::kNew:
        EXPECT_EQ(testfs::ReadFile(place.archive), new_bytes);
        break;
      case Expect::kUntouched:
        EXPECT_EQ(testfs::ReadFile(place.archive), before);
        EXPECT_EQ(StatOf(place.archive).inode, stat_before.inode);
        break;
    }
    if (!c.out_part.empty()) {
      EXPECT_TRUE(Contains(result.out, Fill(c.out_part, place))) << result.out;
    }
    if (!c.err_part.empty()) {
      EXPECT_TRUE(Contains(result.err, Fill(c.err_part, place))) << result.err;
    }
    if (c.without_option) {
      EXPECT_FALSE(Contains(result.err, "module archive")) << result.err;
    }
    if (c.check) c.check(place);
    std::vector<std::string> left;
    for (const std::string& name : testfs::ListNames(place.root + "/home/Modules"))
      if (Contains(name, "sample.mod.kestrane-")) left.push_back(name);
    EXPECT_EQ(left, std::vector<std::string>{}) << "no temporary file of the archive stays";
    EXPECT_EQ(testfs::ListNames(tmp_), std::vector<std::string>{}) << "working directory left";
  }
}

TEST_F(WriteArchiveSafetyTest, OtherFormsAndLayoutsOfTheArchiveComeOutInTheUsualLayout) {
  const erftest::EncodeOptions options = apptest::ModuleArchiveOptions(32);
  Place reference = Lay({}, false, options);
  ASSERT_EQ(Run(reference, {}, true).status, 0);
  const Bytes new_bytes = testfs::ReadFile(reference.archive);

  struct Form {
    const char* what;
    bool in_pwc;
    std::size_t padding;
    bool data_reversed;
    const char* summary;
  };
  const Form forms[] = {
      {"pwc archive", true, 0, false, "  module archive rewritten: <archive>\n"},
      {"padding between the resources", false, 32, false,
       "  module archive rewritten: <archive> (its resources lay otherwise"},
      {"data out of key order", false, 0, true,
       "  module archive rewritten: <archive> (its resources lay otherwise"},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.what);
    erftest::EncodeOptions other = options;
    other.padding = form.padding;
    other.data_reversed = form.data_reversed;
    const Place place = Lay({}, form.in_pwc, other);
    const ProcessResult result = Run(place, {}, true);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_TRUE(Contains(result.err, Fill(form.summary, place))) << result.err;
    // The same resources, refreshed the same, in the layout of the reference.
    EXPECT_EQ(testfs::ReadFile(place.archive), new_bytes);
  }
}

TEST_F(WriteArchiveSafetyTest, OnAModuleInDirectoryFormTheOptionChangesNothing) {
  Place place;
  place.root = dir_.Join("game");
  testfs::MakeDirectories(tmp_);
  std::vector<ProcessResult> results;
  std::vector<std::vector<Bytes>> files;
  for (bool option : {false, true}) {
    testfs::RemoveTree(place.root);
    apptest::WriteSampleGame(place.root);
    results.push_back(Run(place, {}, option));
    const std::string directory = place.root + "/home/Modules/" + apptest::kSampleModule;
    std::vector<Bytes> now;
    for (const std::string& name : testfs::ListNames(directory))
      now.push_back(testfs::ReadFile(directory + "/" + name));
    files.push_back(now);
  }
  EXPECT_EQ(results[1].status, results[0].status);
  EXPECT_EQ(results[1].out, results[0].out);
  EXPECT_FALSE(Contains(results[1].err, "module archive")) << results[1].err;
  EXPECT_EQ(files[1], files[0]);
}

}  // namespace

}  // namespace kestrane
