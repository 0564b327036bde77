// Runs that show what a refresh does before and after it: -dryrun,
// -onlychanged and the summary on standard error, through the built tool on
// a generated module.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "gff/gff_reader.h"
#include "support/app/gff_description.h"
#include "support/app/review_module.h"
#include "support/common/read_until_closed-posix.h"
#include "support/common/run_process.h"
#include "support/common/temp_dir.h"
#include "support/resman/game_tree.h"

namespace kestrane {

namespace apptest {
namespace {

// The space in the name is carried into the module's directory, the command line and the report,
// so a path that got split at a space would show up in the tests below.
constexpr char kModule[] = "Review Mod";

// Every file under |root| with its bytes, by path relative to |root|.
void CollectTree(const std::string& root, const std::string& relative,
                 std::map<std::string, std::vector<std::uint8_t>>* files) {
  const std::string here = relative.empty() ? root : root + "/" + relative;
  for (const std::string& name : testfs::ListNames(here)) {
    const std::string path = relative.empty() ? name : relative + "/" + name;
    struct stat info;
    // lstat describes a symbolic link itself, so a link to a directory is not descended into.
    // ASSERT_EQ needs a function that returns void, which is why the map comes in by pointer. A
    // failure here leaves only this call, and the callers go on with what has been collected.
    ASSERT_EQ(lstat((root + "/" + path).c_str(), &info), 0);
    // A directory gets an entry of its own, with a slash at the end and no bytes. An empty
    // directory that a run makes or removes therefore changes the map too.
    if (S_ISDIR(info.st_mode)) {
      (*files)[path + "/"];
      CollectTree(root, path, files);
    } else {
      (*files)[path] = testfs::ReadFile(root + "/" + path);
    }
  }
}

// Two of these maps are equal when the same paths hold the same bytes. A file replaced by one with
// equal contents goes unnoticed here, so tests that care about replacement compare inodes as well.
std::map<std::string, std::vector<std::uint8_t>> Tree(const std::string& root) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  CollectTree(root, "", &files);
  return files;
}

// The inode tells a file left alone from one that was replaced by a new file with the same bytes,
// and a hard link from a copy.
ino_t InodeOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

std::size_t CountOf(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  // The search goes on one character after the last match, so overlapping matches count: "aa" is
  // found twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// A game tree with the generated module, and runs of the tool on it.
class Game {
 public:
  Game() : tree_(dir_.Join("game")), tmp_(dir_.Join("tmp")) {
    testfs::MakeDirectories(tmp_);
    tree_.AddDialogTlk({"base string 0"});
    module_ = WriteReviewModule(&tree_, kModule);
  }

  const ReviewModule& module() const { return module_; }
  std::string game_root() const { return dir_.Join("game"); }
  std::string Join(const std::string& relative) const { return dir_.Join(relative); }

  // The first element is the path of the binary, so the vector can be handed to a spawn call as it
  // stands. The options that the generated module needs come before those of the test.
  std::vector<std::string> Arguments(const std::vector<std::string>& extra) const {
    std::vector<std::string> args = {KESTRANE_BINARY, "-module",     kModule,        "-home",
                                     tree_.home(),    "-installdir", tree_.install()};
    args.insert(args.end(), module_.options.begin(), module_.options.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  const std::string& tmp() const { return tmp_; }

  // Every run gets the game's own directory as TMPDIR, and that directory must be empty again
  // afterwards. The check therefore covers failing runs and dry runs as well, without a line in
  // each test.
  ProcessResult Run(const std::vector<std::string>& extra) {
    ProcessResult result = RunProcess(Arguments(extra), {"TMPDIR=" + tmp_});
    EXPECT_EQ(testfs::ListNames(tmp_), std::vector<std::string>{})
        << "the run left files in its temporary directory";
    return result;
  }

 private:
  // This has to be declared first: the constructor joins the paths of the tree and the temporary
  // directory from it, and members are initialised in the order of their declaration. It is also
  // destroyed last.
  TempDir dir_;
  restest::GameTree tree_;
  std::string tmp_;
  ReviewModule module_;
};

// Each field of a struct described by its label; a repeated label gets a
// number.
std::map<std::string, std::string> FieldsByLabel(const GffReaderStruct& node) {
  std::map<std::string, std::string> fields;
  for (std::uint32_t i = 0; i < node.GetFieldCount(); ++i) {
    // A label that is already taken gets "#" added until it is free, so three fields named Tag
    // become Tag, Tag# and Tag##. Repeated labels are thus compared by their order of occurrence,
    // while the order of different labels does not matter.
    std::string label;
    EXPECT_TRUE(node.GetFieldName(i, &label));
    while (fields.count(label) != 0) label += "#";
    fields[label] = DescribeField(node, i);
  }
  return fields;
}

// The labels whose fields differ between two structs, in label order.
std::vector<std::string> DifferingLabels(const GffReaderStruct& before,
                                         const GffReaderStruct& after) {
  const auto old_fields = FieldsByLabel(before);
  const auto new_fields = FieldsByLabel(after);
  // The map serves as a sorted set: it puts the labels in order and holds each one once. With HP=1
  // and Tag=a before, and Tag=b and X=2 after, the result is HP, Tag, X.
  std::map<std::string, bool> labels;
  for (const auto& [label, text] : old_fields) {
    auto other = new_fields.find(label);
    if (other == new_fields.end() || other->second != text) labels[label] = true;
  }
  // Labels on both sides were compared in the loop above, so only those the new struct has gained
  // are left to add.
  for (const auto& [label, text] : new_fields) {
    if (old_fields.count(label) == 0) labels[label] = true;
  }
  std::vector<std::string> result;
  for (const auto& entry : labels) result.push_back(entry.first);
  return result;
}

TEST(ReviewTest, DryRunWritesNothingAndLogsWhatARealRunLogs) {
  // The mixed case of -DryRun checks that the spelling of an option's letters does not matter. The
  // other sets show that neither -onlychanged nor -report makes a dry run write into the game.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-dryrun"}, std::vector<std::string>{"-DryRun", "-onlychanged"},
        std::vector<std::string>{"-dryrun", "-report"}}) {
    Game game;
    std::vector<std::string> extra = options;
    // The report's path depends on the directory of this Game, so it can be added only here. It
    // makes the set three elements long, which is what the check for the report below goes by.
    if (extra.back() == "-report") extra.push_back(game.Join("report.json"));
    // What a run killed outright leaves; a real run removes it, a dry run not.
    const std::string leftover = game.module().git_files[0] + ".kestrane-999999-1.tmp";
    testfs::WriteFile(leftover, "half a file");
    // The snapshot is taken after the leftover was written, so an equal tree after the dry run
    // also shows that the leftover is still there.
    const auto before = Tree(game.game_root());
    const ProcessResult dry = game.Run(extra);
    EXPECT_EQ(dry.status, 0) << "writing nothing on purpose is no failure";
    EXPECT_EQ(Tree(game.game_root()), before) << "a dry run changed the game tree";
    EXPECT_NE(dry.err.find("dry run: no file was written"), std::string::npos) << dry.err;
    if (extra.size() == 3) {
      // The report is written all the same, outside the game's tree.
      const auto report = nlohmann::json::parse(testfs::ReadFile(extra[2]));
      EXPECT_EQ(report["dry_run"], true);
      EXPECT_EQ(report["areas"].size(), game.module().areas.size());
      for (const auto& area : report["areas"]) EXPECT_EQ(area["reason"], "dry run");
    }

    // The real run works on the same tree as the dry run, and its log can match only if the dry
    // run left its input as it was. It must then remove the leftover and change the tree, which
    // shows that there was something to write.
    const ProcessResult real = game.Run({});
    EXPECT_EQ(real.out, dry.out);
    EXPECT_FALSE(testfs::Exists(leftover));
    EXPECT_NE(Tree(game.game_root()), before) << "the real run changed nothing";
  }
}

TEST(ReviewTest, OnlyChangedLeavesUnchangedAreasAloneAndWritesChangedOnesAsARealRun) {
  // Both games hold the same generated module in directories of their own. The one run without
  // options supplies the bytes that a rewritten area must have.
  Game plain;
  Game only;
  const ReviewModule& module = only.module();
  std::vector<std::vector<std::uint8_t>> old_bytes;
  std::vector<ino_t> old_inodes;
  // Bytes and inodes must be read before the runs, because a rewrite replaces the files at these
  // same paths.
  for (const std::string& git : module.git_files) {
    old_bytes.push_back(testfs::ReadFile(git));
    old_inodes.push_back(InodeOf(git));
  }
  const ProcessResult plain_run = plain.Run({});
  const ProcessResult only_run = only.Run({"-onlychanged"});
  EXPECT_EQ(only_run.out, plain_run.out);
  EXPECT_EQ(only_run.status, 0);

  std::size_t unchanged = 0;
  for (std::size_t i = 0; i < module.areas.size(); ++i) {
    SCOPED_TRACE(module.areas[i]);
    const std::vector<std::uint8_t> now = testfs::ReadFile(module.git_files[i]);
    const std::vector<std::uint8_t> rewritten = testfs::ReadFile(plain.module().git_files[i]);
    // The generated module says for each area whether a refresh alters it. A changed area must
    // match the plain run byte for byte, so -onlychanged may decide whether a file is written but
    // not what goes into it.
    if (module.changes[i]) {
      EXPECT_EQ(now, rewritten);
      EXPECT_NE(now, old_bytes[i]);
    } else {
      ++unchanged;
      EXPECT_EQ(now, old_bytes[i]);
      // Equal bytes alone would also result from writing the old contents back; the same inode
      // shows that no new file took the place of the old one.
      EXPECT_EQ(InodeOf(module.git_files[i]), old_inodes[i]) << "the file was replaced";
      // A plain run rewrites it all the same.
      EXPECT_NE(rewritten, old_bytes[i]);
    }
  }
  // Without areas that stay unchanged, the branch above would never run and the test would pass
  // without having checked anything.
  ASSERT_GE(unchanged, 2u);
  EXPECT_NE(only_run.err.find(std::to_string(unchanged) + " unchanged"), std::string::npos)
      << only_run.err;
}

TEST(ReviewTest, SummaryCountsWhatTheLogShows) {
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"-onlychanged"},
        std::vector<std::string>{"-excludefield", "Tag", "-excludefield", "LocName"}}) {
    Game game;
    const ProcessResult run = game.Run(extra);
    const std::string& log = run.out;
    const std::size_t areas = CountOf(log, "Updating instance information for area ");
    const std::size_t attempts = CountOf(log, "Refreshing template data for object #");
    const std::size_t not_found = CountOf(log, "' locating template ");
    const std::size_t not_loaded = CountOf(log, "' loading template ");
    const std::size_t failed = CountOf(log, "' refreshing object instance from template ");
    ASSERT_EQ(areas, game.module().areas.size());
    ASSERT_GT(not_found, 0u);

    std::smatch match;
    const std::regex areas_line("  areas: (\\d+) processed, (\\d+) rewritten, (\\d+) unchanged");
    ASSERT_TRUE(std::regex_search(run.err, match, areas_line)) << run.err;
    EXPECT_EQ(std::stoul(match[1]), areas);
    EXPECT_EQ(std::stoul(match[2]) + std::stoul(match[3]), areas);
    const std::regex instances_line("  instances: (\\d+) refreshed.*, (\\d+) skipped");
    ASSERT_TRUE(std::regex_search(run.err, match, instances_line)) << run.err;
    EXPECT_EQ(std::stoul(match[1]), attempts - not_found - not_loaded - failed);
    EXPECT_EQ(std::stoul(match[2]), not_found + not_loaded + failed);
    EXPECT_NE(run.err.find(std::to_string(not_found) + " template not found"), std::string::npos);

    // A misspelt template shows; so do labels that no template has.
    EXPECT_NE(run.err.find("templates that matched no instance: gob10\n"), std::string::npos);
    // (A label in the wrong letter case stops the run before its areas.)
    EXPECT_EQ(run.err.find("-excludefield labels"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("LocName"), std::string::npos) << "LocName is a door label";
    // The waypoint template names itself wp_old: every waypoint refreshed
    // from it now names a template that is not there.
    const std::size_t waypoints = CountOf(log, " of type waypoint (template wp_new.utw)");
    ASSERT_GT(waypoints, 0u);
    EXPECT_NE(run.err.find("template wp_new names itself wp_old in its TemplateResRef: " +
                           std::to_string(waypoints) + " instances refreshed from it now name"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("-excludefield TemplateResRef keeps the instances' names"),
              std::string::npos);
    EXPECT_NE(run.err.find("  time: "), std::string::npos);
    // Standard error is no terminal here: no progress line.
    EXPECT_EQ(run.err.find("area 1 of"), std::string::npos);
  }
}

// The report against the files themselves: every change it lists is a
// difference between the old and the new .git as the GFF reader reads them,
// and every difference is listed; its counts are the log's.
TEST(ReviewTest, ReportListsExactlyTheChangedFieldsAndCountsAsTheLogDoes) {
  for (bool only_changed : {false, true}) {
    SCOPED_TRACE(only_changed ? "-onlychanged" : "plain");
    Game game;
    const ReviewModule& module = game.module();
    // The run replaces the .git files, and the reader opens files by path. The old versions are
    // therefore copied out of the game's tree first, under their index, so that both can be read
    // side by side afterwards.
    std::vector<std::string> old_copies;
    for (std::size_t i = 0; i < module.git_files.size(); ++i) {
      old_copies.push_back(game.Join("old" + std::to_string(i) + ".git"));
      testfs::WriteFile(old_copies.back(), testfs::ReadFile(module.git_files[i]));
    }
    const std::string report_path = game.Join("out/review report.json");
    // The report's directory is made here because a report in a directory that does not exist
    // fails the run, as a later test shows.
    testfs::MakeDirectories(game.Join("out"));
    // HP is excluded so that its absence from the listed changes can be checked below.
    std::vector<std::string> extra = {"-report", report_path, "-excludefield", "HP"};
    // One area after the other as well as side by side: the records are the same.
    if (only_changed) extra.insert(extra.end(), {"-onlychanged", "-jobs", "1"});
    const ProcessResult run = game.Run(extra);
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(testfs::ReadFile(report_path));

    const std::string& log = run.out;
    const std::size_t attempts = CountOf(log, "Refreshing template data for object #");
    const std::size_t not_found = CountOf(log, "' locating template ");
    EXPECT_EQ(report["totals"]["areas"]["processed"],
              CountOf(log, "Updating instance information for area "));
    // Only the locating failures are subtracted, so this also requires that no template of this
    // module fails at loading or refreshing.
    EXPECT_EQ(report["totals"]["instances"]["refreshed"], attempts - not_found);
    EXPECT_EQ(report["totals"]["instances"]["skipped"]["template not found"], not_found);
    EXPECT_EQ(report["totals"]["unmatched_templates"], nlohmann::json::array({"gob10"}));
    // The report divides the warnings between its top level and the areas, and together they must
    // equal the log's. The log spells the word in two ways; the search is case-sensitive, so no
    // warning is counted twice.
    EXPECT_EQ(
        report["warnings"].size() +
            [&] {
              std::size_t n = 0;
              for (const auto& area : report["areas"]) n += area["warnings"].size();
              return n;
            }(),
        CountOf(log, "WARNING:") + CountOf(log, "Warning:"));

    ASSERT_EQ(report["areas"].size(), module.areas.size());
    std::size_t instances = 0;
    std::size_t changed_fields = 0;
    for (std::size_t a = 0; a < module.areas.size(); ++a) {
      const nlohmann::json& area = report["areas"][a];
      SCOPED_TRACE(module.areas[a]);
      EXPECT_EQ(area["area"], module.areas[a]);
      // Whether an area changed does not depend on the options, but the outcome does: an unchanged
      // area is still "rewritten" by a plain run and is "unchanged" only under -onlychanged.
      EXPECT_EQ(area["changed"], static_cast<bool>(module.changes[a]));
      EXPECT_EQ(area["outcome"], only_changed && !module.changes[a] ? "unchanged" : "rewritten");
      GffReader before(old_copies[a], nullptr);
      GffReader after(module.git_files[a], nullptr);
      for (const nlohmann::json& instance : area["instances"]) {
        ++instances;
        // The list's label and the index find the instance in both files. This works because a
        // refresh keeps every instance at its place in its list.
        const std::string list = instance["list"];
        const std::uint32_t index = instance["index"];
        GffReaderStruct old_instance;
        GffReaderStruct new_instance;
        ASSERT_TRUE(before.GetRootStruct().GetListElement(list.c_str(), index, &old_instance));
        ASSERT_TRUE(after.GetRootStruct().GetListElement(list.c_str(), index, &new_instance));
        std::vector<std::string> listed;
        for (const nlohmann::json& change : instance["changes"]) listed.push_back(change["label"]);
        // The report may list changes in any order, while DifferingLabels returns them sorted.
        // Comparing whole vectors also catches a label that is missing, added or listed twice.
        std::sort(listed.begin(), listed.end());
        changed_fields += listed.size();
        // An area left alone has its old bytes, and lists no change.
        EXPECT_EQ(DifferingLabels(old_instance, new_instance), listed) << instance.dump();
        EXPECT_EQ(std::find(listed.begin(), listed.end(), "HP"), listed.end()) << "HP was excluded";
        std::string tag;
        // The report identifies an instance by the tag it had before the refresh, so the tag is
        // read from the old copy.
        ASSERT_TRUE(old_instance.GetCExoString("Tag", &tag));
        EXPECT_EQ(instance["tag"], tag);
        // The labels of all changes were compared above; the values and the type are checked on
        // Tag alone, read from both files.
        for (const nlohmann::json& change : instance["changes"]) {
          if (change["label"] != "Tag") continue;
          std::string new_tag;
          ASSERT_TRUE(new_instance.GetCExoString("Tag", &new_tag));
          EXPECT_EQ(change["old"], tag);
          EXPECT_EQ(change["new"], new_tag);
          EXPECT_EQ(change["type"], "CExoString");
        }
        // A skipped instance still has its record, with the name of the template that was looked
        // for. It has no changes, and its source is null because nothing was found.
        if (instance["outcome"] == "template not found") {
          EXPECT_EQ(instance["template"], "ghost01");
          EXPECT_EQ(instance["changes"].size(), 0u);
          EXPECT_EQ(instance["template_source"], nullptr);
        } else {
          // Where each template lies: a hak, the override directory, a data
          // zip, the module directory.
          const std::string source = instance["template_source"];
          const std::string name = instance["template"];
          const std::string expected = name == "door_oak"  ? "/HAK/review_doors.hak"
                                       : name == "wp_new"  ? "/home/override"
                                       : name == "chest01" ? "/Data/templates.zip"
                                                           : std::string("/Modules/") + kModule;
          // Only the end of the path is compared, since the start is a temporary directory. Taking
          // the smaller length keeps the start position from wrapping around: a source of 5
          // characters against an expected end of 14 is compared whole and reported, where substr
          // would otherwise throw.
          EXPECT_EQ(source.substr(source.size() - std::min(source.size(), expected.size())),
                    expected)
              << name;
        }
        EXPECT_TRUE(instance["position"].is_array()) << instance.dump();
      }
    }
    // Each attempt in the log must have exactly one record in the report, skipped instances
    // included.
    EXPECT_EQ(instances, attempts);
    EXPECT_GT(changed_fields, 0u);
  }
}

// A run with standard error on a terminal (a pseudo-terminal in raw mode,
// so that its bytes arrive unchanged), and standard output on it as well or
// on a pipe.
struct TerminalRun {
  std::string terminal;  // what the terminal received
  std::string out;       // standard output, when it was a pipe
};

TerminalRun RunOnTerminal(const std::vector<std::string>& arguments, const std::string& tmp,
                          bool output_on_terminal) {
  int master = -1;
  int slave = -1;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // The mode is set before the child starts. A terminal in its usual mode would send each newline
  // as a carriage return and a newline, and the comparisons with the plain log would fail.
  termios mode;
  tcgetattr(slave, &mode);
  cfmakeraw(&mode);
  tcsetattr(slave, TCSANOW, &mode);
  // The pipe is made in both cases. When the log goes to the terminal, nothing is written to the
  // pipe and the returned output stays empty, which the caller checks.
  int out_pipe[2];
  EXPECT_EQ(pipe(out_pipe), 0);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order in which they are added, so descriptors 1 and
  // 2 are in place before the ends that only the parent reads are closed.
  posix_spawn_file_actions_adddup2(&actions, output_on_terminal ? slave : out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, slave, 2);
  posix_spawn_file_actions_addclose(&actions, master);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = {"TMPDIR=" + tmp};
  // The inherited TMPDIR is left out, since with two entries of the same name it would be open
  // which one the child sees.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "TMPDIR=", 7) != 0) environment.emplace_back(*entry);
  }
  // The pointers are taken only once the list of strings is complete: another emplace_back could
  // move the strings and leave earlier pointers dangling.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its own copies of the writing ends before it reads. While they are
  // open, the streams do not end when the child exits, and the read below would not return.
  close(slave);
  close(out_pipe[1]);

  TerminalRun result;
  // Both streams are read to their end before the child is waited for. A child that fills the pipe
  // or the terminal's buffer blocks until someone reads, so waiting first could hang.
  ReadUntilBothClosed(master, out_pipe[0], &result.terminal, &result.out);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return result;
}

// Opening a pair is the test itself; it fails where pseudo-terminals are not set up, and the
// caller then skips.
bool HaveTerminals() {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
  close(master);
  close(slave);
  return true;
}

TEST(ReviewTest, ProgressShowsOnATerminalOnlyAndKeepsOutOfTheLog) {
  if (!HaveTerminals()) GTEST_SKIP() << "no pseudo-terminals on this machine (/dev/pts)";
  Game plain;
  // This run has no terminal on standard error, so its output is the log without any progress text
  // and serves as the reference for both cases.
  const ProcessResult expected = plain.Run({});
  const std::size_t areas = plain.module().areas.size();
  const std::string summary = "Kestrane summary:\n";
  for (bool output_on_terminal : {false, true}) {
    SCOPED_TRACE(output_on_terminal ? "log on the terminal too" : "log on a pipe");
    Game game;
    const TerminalRun run = RunOnTerminal(game.Arguments({}), game.tmp(), output_on_terminal);
    for (std::size_t k = 1; k <= areas; ++k) {
      EXPECT_NE(run.terminal.find("area " + std::to_string(k) + " of " + std::to_string(areas)),
                std::string::npos)
          << k;
    }
    // Nothing is written after the progress text before it is cleared.
    EXPECT_FALSE(std::regex_search(run.terminal, std::regex("area \\d+ of \\d+[^\\d\\r]")))
        << run.terminal;
    // The line is gone before the summary.
    EXPECT_NE(run.terminal.find("\r\x1b[K" + summary), std::string::npos) << run.terminal;
    // Taken off the screen, the progress leaves the log's lines whole and in
    // order, followed by the summary.
    const std::string shown =
        std::regex_replace(run.terminal, std::regex("\r\x1b\\[K(area \\d+ of \\d+)?"), "");
    // With both streams on one terminal, the log must come first and the summary right after it.
    // With the log on the pipe, the terminal must begin with the summary once the progress is
    // removed. Only the beginning is compared, as the summary contains a time.
    if (output_on_terminal) {
      EXPECT_EQ(shown.substr(0, expected.out.size() + summary.size()), expected.out + summary);
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_EQ(run.out, expected.out);
      EXPECT_EQ(shown.substr(0, summary.size()), summary);
    }
  }
}

// Hard links cannot cross file systems, so comparing device numbers tells whether a backup in
// another directory could be a link.
dev_t DeviceOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_dev;
}

// -backup keeps the old bytes of every replaced file, under its own name,
// then numbered; a hard link on the same file system, a copy across.
TEST(ReviewTest, BackupKeepsTheOldBytesOfEveryReplacedFileAndNeverOverwritesOne) {
  struct Case {
    const char* what;
    bool only_changed;
    bool other_file_system;
  };
  for (const Case& c : {Case{"plain", false, false}, Case{"only changed", true, false},
                        Case{"across file systems", false, true}}) {
    SCOPED_TRACE(c.what);
    Game game;
    // Neither of the two nested directories exists yet, so the run has to create both, and the
    // inner name contains a space.
    std::string backups = game.Join("backups/of module");
    // This is held outside the condition because the directory has to last until the end of the
    // pass, and only the last case needs it.
    std::unique_ptr<TempDir> elsewhere;
    if (c.other_file_system) {
      // A tmpfs beside the test's directory, where no hard link can go.
      if (!testfs::Exists("/dev/shm") || DeviceOf("/dev/shm") == DeviceOf(game.Join(""))) {
        // Skipping leaves the whole test, not just this pass. The case across file systems stands
        // last in the list, so the other two have been checked by then.
        GTEST_SKIP() << "no second file system at /dev/shm to back up across";
      }
      elsewhere = std::make_unique<TempDir>("/dev/shm");
      backups = elsewhere->Join("backups");
    }
    const ReviewModule& module = game.module();
    std::vector<std::vector<std::uint8_t>> first_bytes;
    std::vector<ino_t> first_inodes;
    for (const std::string& git : module.git_files) {
      first_bytes.push_back(testfs::ReadFile(git));
      first_inodes.push_back(InodeOf(git));
    }
    std::vector<std::string> extra = {"-backup", backups, "-report", game.Join("report.json")};
    if (c.only_changed) extra.push_back("-onlychanged");

    ASSERT_EQ(game.Run(extra).status, 0);
    const auto report = nlohmann::json::parse(testfs::ReadFile(game.Join("report.json")));
    std::vector<std::string> expected_names;
    std::vector<std::vector<std::uint8_t>> second_bytes;
    for (std::size_t i = 0; i < module.git_files.size(); ++i) {
      second_bytes.push_back(testfs::ReadFile(module.git_files[i]));
      const std::string name = module.git_files[i].substr(module.git_files[i].rfind('/') + 1);
      // A plain run replaces every file, while -onlychanged replaces just the areas that the
      // refresh alters. A file that was not replaced must have no backup, and its entry in the
      // report is null.
      const bool replaced = !c.only_changed || module.changes[i];
      if (!replaced) {
        EXPECT_EQ(report["areas"][i]["backup"], nullptr);
        continue;
      }
      expected_names.push_back(name);
      const std::string backup = backups + "/" + name;
      EXPECT_EQ(report["areas"][i]["backup"], backup);
      EXPECT_EQ(testfs::ReadFile(backup), first_bytes[i]) << name;
      // The tool puts a new file in the place of the old one, so a link keeps the old inode and
      // with it the old bytes. Across file systems the inode alone proves nothing, but the bytes
      // were compared above.
      EXPECT_EQ(InodeOf(backup) == first_inodes[i], !c.other_file_system)
          << name << ": a link on one file system, a copy across";
    }
    std::sort(expected_names.begin(), expected_names.end());
    EXPECT_EQ(testfs::ListNames(backups), expected_names);

    // A second run into the same directory adds numbered backups of what
    // the first run wrote and leaves the first backups as they were.
    ASSERT_EQ(game.Run({"-backup", backups}).status, 0);
    for (std::size_t i = 0; i < module.git_files.size(); ++i) {
      const std::string name = module.git_files[i].substr(module.git_files[i].rfind('/') + 1);
      const std::string stem = name.substr(0, name.rfind('.'));
      const std::string extension = name.substr(name.rfind('.'));
      const bool replaced_first = !c.only_changed || module.changes[i];
      // The second run is a plain one and replaces every file. If the first run already used the
      // name, the new backup of area.git becomes area.1.git; if the first run left that area
      // alone, the plain name is still free.
      const std::string second = backups + "/" + (replaced_first ? stem + ".1" + extension : name);
      EXPECT_EQ(testfs::ReadFile(second), second_bytes[i]) << second;
      if (replaced_first) {
        EXPECT_EQ(testfs::ReadFile(backups + "/" + name), first_bytes[i]);
      }
    }
    // Each run adds one backup for each file it replaces. With 2 of 5 files replaced by the first
    // run, the second adds 5 and the directory holds 7.
    EXPECT_EQ(testfs::ListNames(backups).size(), expected_names.size() + module.git_files.size());
  }
}

TEST(ReviewTest, BackupOrReportThatCannotBeWrittenStopsTheRunBeforeAnyAreaIsReplaced) {
  Game game;
  const ReviewModule& module = game.module();
  std::vector<std::vector<std::uint8_t>> old_bytes;
  for (const std::string& git : module.git_files) old_bytes.push_back(testfs::ReadFile(git));
  // A file stands where the backup directory should be, or the report's
  // directory is missing: found out before the first area is read.
  testfs::WriteFile(game.Join("not a directory"), "x");
  struct Case {
    std::vector<std::string> options;
    std::string error;
  };
  const Case cases[] = {
      {{"-backup", game.Join("not a directory")},
       "kestrane: -backup '" + game.Join("not a directory") + "' cannot be made: '" +
           game.Join("not a directory") + "' is not a directory.\n"},
      {{"-report", game.Join("missing/report.json")},
       "kestrane: -report '" + game.Join("missing/report.json") +
           "' cannot be written: its directory '" + game.Join("missing") + "' does not exist.\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult run = game.Run(c.options);
    EXPECT_EQ(run.status, 255) << c.error;
    EXPECT_EQ(run.out, "") << c.error;
    EXPECT_EQ(run.err, c.error);
    for (std::size_t i = 0; i < module.git_files.size(); ++i) {
      EXPECT_EQ(testfs::ReadFile(module.git_files[i]), old_bytes[i]) << module.areas[i];
    }
  }
  // A dry run makes no backup at all.
  const std::string unused = game.Join("unused backups");
  EXPECT_EQ(game.Run({"-dryrun", "-backup", unused}).status, 0);
  EXPECT_FALSE(testfs::Exists(unused));
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
