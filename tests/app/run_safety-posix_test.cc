// The built tool in a builder's hands: exit statuses, read-only and other
// users' area files, one run per module, interruptions at any moment, a
// closed standard output and a full disk. POSIX only: the cases switch
// users, mount a small file system and send signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/directory_lock.h"
#include "support/app/area_fixtures.h"
#include "support/app/end_to_end_fixture.h"
#include "support/app/generated_module.h"
#include "support/app/generated_source_tree.h"
#include "support/app/log_lines.h"
#include "support/app/module_archive.h"
#include "support/gff/gff_encoder.h"

extern char** environ;

namespace kestrane {

namespace apptest {
namespace {

namespace fs = std::filesystem;
using gfftest::ExoString;
using Bytes = std::vector<std::uint8_t>;

constexpr uid_t kNobody = 65534;

bool IsRoot() { return ::geteuid() == 0; }

bool HasProgram(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

bool Contains(const Bytes& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

std::string ReadText(const std::string& path) {
  if (!testfs::Exists(path)) return std::string();
  const Bytes bytes = testfs::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Names in a directory that have the tool's temporary form.
std::vector<std::string> TemporaryFiles(const std::string& directory) {
  std::vector<std::string> found;
  for (const std::string& name : testfs::ListNames(directory)) {
    if (name.find(".kestrane-") != std::string::npos) found.push_back(name);
  }
  return found;
}

// How a spawned run's standard output is connected.
enum class Output { kDevNull, kPipe, kClosedPipe };

// The tool started directly (no shell), so that signals reach it and not a
// shell in between. The requests to end are reset to their defaults: a test
// run in the background would otherwise hand them down ignored.
class SpawnedRun {
 public:
  SpawnedRun(const std::vector<std::string>& arguments, const std::string& tmp, Output output,
             const std::string& stderr_path) {
    int ends[2] = {-1, -1};
    if (output != Output::kDevNull && ::pipe(ends) != 0) throw std::runtime_error("pipe");
    // The usual size, whatever the system's default: the log outgrows it.
    if (output == Output::kPipe) ::fcntl(ends[1], F_SETPIPE_SZ, 65536);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output == Output::kDevNull) {
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    } else {
      posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
      posix_spawn_file_actions_addclose(&actions, ends[0]);
    }
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (output == Output::kClosedPipe) {
      ::close(ends[0]);
      ends[0] = -1;
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argv_text = {KESTRANE_BINARY};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string(*e).rfind("TMPDIR=", 0) != 0) env_text.push_back(*e);
    }
    env_text.push_back("TMPDIR=" + tmp);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    const int rc = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (ends[1] >= 0) ::close(ends[1]);
    output_ = ends[0];
    if (rc != 0) throw std::runtime_error("cannot start the tool");
  }
  ~SpawnedRun() {
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }

  void Signal(int signal_number) { ::kill(pid_, signal_number); }

  // Waits until standard output's pipe is (all but) full: the run is then
  // blocked, or about to be, in the middle of its log, far from its end.
  void WaitUntilOutputIsFull() {
    // A write that does not fit whole waits, so the pipe may stay a little
    // short of its capacity.
    const int nearly_full = ::fcntl(output_, F_GETPIPE_SZ) - 8192;
    int queued = 0;
    while (::ioctl(output_, FIONREAD, &queued) == 0 && queued < nearly_full) {
      int status;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("the run ended before its output filled the pipe");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // The exit status, or 1000 + the signal's number for a run killed by one.
  int Wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

// Two kinds of goblins in every area, refreshed by two different runs.
restest::File GoblinTemplate(const std::string& name, const std::string& tag) {
  gfftest::Struct root;
  root.fields.push_back(ExoString("Tag", tag));
  return GffFile(name + ".utc", root, "UTC ");
}

gfftest::Struct TwoGoblinGit(int each) {
  std::vector<gfftest::Struct> crowd;
  for (int i = 0; i < each; ++i) {
    crowd.push_back(Instance("goba", {ExoString("Tag", "A-OLD")}));
    crowd.push_back(Instance("gobb", {ExoString("Tag", "B-OLD")}));
  }
  return AreaGit({{"Creature List", crowd}});
}

class RunSafetyTest : public EndToEndTest {
 protected:
  // A module of |areas| areas named "Area 1", ... with |each| goblins of
  // both kinds.
  std::vector<std::string> AddGoblinModule(int areas, int each) {
    restest::ModuleInfo info;
    info.name = "Goblins";
    std::vector<restest::File> files = {GoblinTemplate("goba", "A-NEW"),
                                        GoblinTemplate("gobb", "B-NEW")};
    std::vector<std::string> gits;
    for (int i = 1; i <= areas; ++i) {
      const std::string area = "area" + std::to_string(i);
      info.areas.push_back(area);
      for (restest::File& f : AreaFiles(area, "Area " + std::to_string(i), "T" + std::to_string(i),
                                        TwoGoblinGit(each)))
        files.push_back(std::move(f));
      gits.push_back(ModuleFile(area + ".git"));
    }
    AddModule(info, files);
    return gits;
  }

  // The module's files and their bytes.
  std::vector<std::pair<std::string, Bytes>> Snapshot() const {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const std::string& name : testfs::ListNames(ModuleDirectory()))
      files.emplace_back(name, testfs::ReadFile(ModuleFile(name)));
    return files;
  }

  // Makes the game tree readable, and the module directory and the
  // temporary directory writable, for another user.
  void OpenTreeToOthers() {
    for (fs::path p = ModuleDirectory(); p.string().size() >= dir_.path().size();
         p = p.parent_path())
      fs::permissions(p, fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    fs::permissions(ModuleDirectory(), fs::perms::all);
    fs::permissions(tmp_, fs::perms::all);
  }

  // The run as user nobody, through setpriv.
  ProgramResult RunAsNobody(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                    KESTRANE_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/setpriv", all, tmp_);
  }

  std::string Stderr() const { return dir_.Join("stderr.txt"); }
};

TEST_F(RunSafetyTest, ReadOnlyAreaFileIsNotReplacedAndTheRunGoesOn) {
  enum Protection { kNoWriteBitForAnyone, kOwnedByAnotherUser };
  for (Protection protection : {kNoWriteBitForAnyone, kOwnedByAnotherUser}) {
    SCOPED_TRACE(protection == kNoWriteBitForAnyone ? "no write bit" : "another user's file");
    const std::vector<std::string> gits = AddGoblinModule(2, 1);
    const Bytes protected_before = testfs::ReadFile(gits[0]);
    ProgramResult result;
    if (protection == kNoWriteBitForAnyone) {
      // Refused even to root, who could write it.
      fs::permissions(gits[0],
                      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      result = Run(Arguments({"goba"}, {"creature"}));
    } else {
      if (!IsRoot() || !HasProgram("/usr/bin/setpriv")) {
        std::cout << "[  SKIPPED ] another user's file: needs root and setpriv\n";
        continue;
      }
      // The directory lets nobody create files, so only the check keeps the
      // rename from replacing root's 0644 file.
      OpenTreeToOthers();
      ASSERT_EQ(::chown(gits[1].c_str(), kNobody, kNobody), 0);
      result = RunAsNobody(Arguments({"goba"}, {"creature"}));
    }
    EXPECT_EQ(result.exit_status, 1);
    std::string expected = LoadingLines("Goblins") + UpdatingLine("Area 1", "T1") +
                           RefreshingLine(0, "creature", "goba", "utc") +
                           "WARNING: Failed to write area instance file '" + gits[0] +
                           "' (read-only file).\n" + UpdatingLine("Area 2", "T2") +
                           RefreshingLine(0, "creature", "goba", "utc") + kFinishedLine;
    std::string output = result.output;
    for (std::string::size_type at; (at = output.find("//")) != std::string::npos;)
      output.erase(at, 1);
    EXPECT_EQ(output, expected);
    EXPECT_EQ(testfs::ReadFile(gits[0]), protected_before);
    EXPECT_TRUE(Contains(testfs::ReadFile(gits[1]), "A-NEW"));
    EXPECT_EQ(TemporaryFiles(ModuleDirectory()), std::vector<std::string>{});
    fs::permissions(gits[0], fs::perms::owner_write, fs::perm_options::add);
    testfs::RemoveTree(ModuleDirectory());
  }
}

TEST_F(RunSafetyTest, AreaFileThatCannotBeOpenedIsNamedWithTheReason) {
  // Root reads any file: as root the run goes to user nobody.
  if (IsRoot() && !HasProgram("/usr/bin/setpriv"))
    GTEST_SKIP() << "as root, needs setpriv to run the tool as another user (nobody)";
  const std::vector<std::string> gits = AddGoblinModule(2, 1);
  fs::permissions(gits[1], fs::perms::none);
  ProgramResult result;
  if (IsRoot()) {
    OpenTreeToOthers();
    ASSERT_EQ(::chown(gits[0].c_str(), kNobody, kNobody), 0);
    result = RunAsNobody(Arguments({"goba"}, {"creature"}));
  } else {
    result = Run(Arguments({"goba"}, {"creature"}));
  }
  EXPECT_EQ(result.exit_status, 1);
  std::string output = result.output;
  for (std::string::size_type at; (at = output.find("//")) != std::string::npos;)
    output.erase(at, 1);
  EXPECT_EQ(output,
            LoadingLines("Goblins") + UpdatingLine("Area 1", "T1") +
                RefreshingLine(0, "creature", "goba", "utc") +
                ErrorLine("Failed to open area file '" + gits[1] + "' (Permission denied)"));
}

TEST_F(RunSafetyTest, ReplacementKeepsOwnerGroupAndModeOfAnotherUsersFile) {
  if (!IsRoot()) GTEST_SKIP() << "only root may give a file to another user";
  const std::vector<std::string> gits = AddGoblinModule(1, 1);
  ASSERT_EQ(::chown(gits[0].c_str(), kNobody, kNobody), 0);
  fs::permissions(gits[0], fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ProgramResult result = Run(Arguments({"goba"}, {"creature"}));
  EXPECT_EQ(result.exit_status, 0);
  struct stat st;
  ASSERT_EQ(::stat(gits[0].c_str(), &st), 0);
  EXPECT_TRUE(Contains(testfs::ReadFile(gits[0]), "A-NEW"));
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(RunSafetyTest, SecondRunOnALockedModuleStopsAtOnceTouchingNothing) {
  const std::vector<std::string> gits = AddGoblinModule(2, 1);
  testfs::WriteFile(ModuleFile("area1.git.kestrane-7-0.tmp"), "left by a killed run");
  const auto before = Snapshot();
  // The lock follows the directory, not the path the run is given.
  const std::string other_home = dir_.Join("other home");
  fs::create_directory_symlink(tree_.home(), other_home);
  for (const std::string& home : {tree_.home(), other_home}) {
    platform::DirectoryLock lock;
    ASSERT_EQ(lock.TryLock(ModuleDirectory()), platform::DirectoryLock::Result::kLocked);
    std::vector<std::string> args = Arguments({"goba"}, {"creature"});
    args[3] = home;
    ProgramResult result = Run(args);
    EXPECT_EQ(result.exit_status, 1);
    const std::string held = home + "/Modules/" + kModule;
    EXPECT_EQ(result.output,
              "Loading module...\n" + ErrorLine("Another run is working on the module in '" + held +
                                                "'; it holds the module's lock."));
    EXPECT_EQ(Snapshot(), before);
  }
  // Once the lock is gone the next run works, and removes the leftover.
  ProgramResult result = Run(Arguments({"goba"}, {"creature"}));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(TemporaryFiles(ModuleDirectory()), std::vector<std::string>{});
}

TEST_F(RunSafetyTest, RunsAtTheSameTimeOnOneModuleNeverLoseEachOthersChanges) {
  const std::vector<std::string> gits = AddGoblinModule(6, 150);
  const std::string lock_error = "it holds the module's lock.";
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::string a_out = dir_.Join("a.out"), b_out = dir_.Join("b.out");
    std::string command = "{ " + ShellQuote(KESTRANE_BINARY);
    for (const std::string& arg : Arguments({"goba"}, {"creature"}))
      command += " " + ShellQuote(arg);
    command += " >" + ShellQuote(a_out) + "; echo $? >>" + ShellQuote(a_out) + "; } & { " +
               ShellQuote(KESTRANE_BINARY);
    for (const std::string& arg : Arguments({"gobb"}, {"creature"}))
      command += " " + ShellQuote(arg);
    command += " >" + ShellQuote(b_out) + "; echo $? >>" + ShellQuote(b_out) + "; } & wait";
    RunProgram("/bin/sh", {"-c", command}, tmp_);
    const std::string a = ReadText(a_out), b = ReadText(b_out);
    const bool a_done = a.find(kFinishedLine) != std::string::npos;
    const bool b_done = b.find(kFinishedLine) != std::string::npos;
    EXPECT_TRUE(a_done || b_done) << a << b;
    for (const auto& [log, done] : {std::pair{a, a_done}, std::pair{b, b_done}}) {
      const std::string status = log.substr(log.rfind('\n', log.size() - 2) + 1);
      if (done) {
        EXPECT_EQ(status, "0\n");
      } else {
        EXPECT_EQ(status, "1\n");
        EXPECT_NE(log.find(lock_error), std::string::npos) << log;
      }
    }
    for (const std::string& git : gits) {
      const Bytes bytes = testfs::ReadFile(git);
      EXPECT_EQ(Contains(bytes, "A-NEW"), a_done) << git;
      EXPECT_EQ(Contains(bytes, "A-OLD"), !a_done) << git;
      EXPECT_EQ(Contains(bytes, "B-NEW"), b_done) << git;
      EXPECT_EQ(Contains(bytes, "B-OLD"), !b_done) << git;
    }
    // Back to the old files for the next attempt.
    testfs::RemoveTree(ModuleDirectory());
    AddGoblinModule(6, 150);
  }
}

// Eight areas of very different sizes, long enough to refresh that a
// signal can fall in the middle.
ModuleShape InterruptedRunShape() {
  ModuleShape shape;
  shape.areas = 8;
  shape.instances = 3000;
  shape.refreshes = 2000;
  shape.templates = 60;
  return shape;
}

// A generated module of very different areas, with templates in the module,
// a hak (extracted into the working directory) and the override directory;
// its .git files before and after an uninterrupted refresh.
class InterruptedRunTest : public RunSafetyTest {
 protected:
  void SetUp() override {
    const ModuleShape shape = InterruptedRunShape();
    module_ = GenerateModule(dir_.Join("game"), shape);
    args_ = FullRefreshArguments(module_, shape);
    for (const std::string& git : module_.git_files) old_.push_back(testfs::ReadFile(git));
    const auto start = std::chrono::steady_clock::now();
    ProgramResult reference = RunProgram(KESTRANE_BINARY, args_, tmp_);
    run_time_ = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(reference.exit_status, 0);
    ASSERT_GT(reference.output.size(), 128u * 1024) << "the log must outgrow a pipe";
    for (const std::string& git : module_.git_files) new_.push_back(testfs::ReadFile(git));
    ASSERT_NE(old_, new_);
    Restore();
  }

  void Restore() {
    for (std::size_t i = 0; i < old_.size(); ++i) testfs::WriteFile(module_.git_files[i], old_[i]);
  }

  // Every .git is its old or its complete new self; returns how many are new.
  int CheckOldOrNew() {
    int renewed = 0;
    for (std::size_t i = 0; i < old_.size(); ++i) {
      const Bytes now = testfs::ReadFile(module_.git_files[i]);
      EXPECT_TRUE(now == old_[i] || now == new_[i]) << module_.git_files[i];
      renewed += now == new_[i] && now != old_[i];
    }
    return renewed;
  }

  void CheckNothingLeft() {
    EXPECT_EQ(TemporaryFiles(module_.module_directory), std::vector<std::string>{});
    EXPECT_EQ(testfs::ListNames(tmp_), std::vector<std::string>{}) << "working directory left";
  }

  GeneratedModule module_;
  std::vector<std::string> args_;
  std::vector<Bytes> old_, new_;
  std::chrono::steady_clock::duration run_time_{};
};

TEST_F(InterruptedRunTest, EachRequestToEndStopsTheRunWithItsStatusAndLeavesNothing) {
  const struct {
    int signal_number;
    int status;
    const char* name;
  } cases[] = {{SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}, {SIGHUP, 129, "SIGHUP"}};
  // All workers, and one worker with files waiting for their turn.
  std::vector<std::string> one_worker = args_;
  one_worker.insert(one_worker.end(), {"-jobs", "1"});
  for (const std::vector<std::string>* args : {&args_, &one_worker}) {
    SCOPED_TRACE(args == &args_ ? "all workers" : "-jobs 1");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      Restore();
      SpawnedRun run(*args, tmp_, Output::kPipe, Stderr());
      // Blocked on a full pipe in the middle of its log: the request must end
      // it without anyone reading.
      run.WaitUntilOutputIsFull();
      run.Signal(c.signal_number);
      EXPECT_EQ(run.Wait(), c.status);
      CheckOldOrNew();
      CheckNothingLeft();
      EXPECT_NE(ReadText(Stderr()).find(std::string("stopped by ") + c.name), std::string::npos)
          << ReadText(Stderr());
    }
  }
}

// The same kind of module kept as a JSON source tree: a request to end
// leaves each area's JSON file its old or its complete new self, and no
// temporary file in the tree.
class InterruptedTreeRunTest : public RunSafetyTest {
 protected:
  void SetUp() override {
    const ModuleShape shape = InterruptedRunShape();
    const GeneratedModule module = GenerateModule(dir_.Join("game"), shape);
    tree_ = MakeSourceTree(module, dir_.Join("Module Src"));
    args_ = SourceTreeArguments(FullRefreshArguments(module, shape), tree_.directory);
    for (const std::string& git : tree_.git_files) old_.push_back(testfs::ReadFile(git));
    ASSERT_EQ(RunProgram(KESTRANE_BINARY, args_, tmp_).exit_status, 0);
    for (const std::string& git : tree_.git_files) new_.push_back(testfs::ReadFile(git));
    ASSERT_NE(old_, new_);
  }

  GeneratedSourceTree tree_;
  std::vector<std::string> args_;
  std::vector<Bytes> old_, new_;
};

TEST_F(InterruptedTreeRunTest, RequestToEndLeavesEachAreaOldOrNewAndNothingElse) {
  const struct {
    int signal_number;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  std::vector<std::string> one_worker = args_;
  one_worker.insert(one_worker.end(), {"-jobs", "1"});
  for (const std::vector<std::string>* args : {&args_, &one_worker}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.signal_number);
      for (std::size_t i = 0; i < old_.size(); ++i) testfs::WriteFile(tree_.git_files[i], old_[i]);
      SpawnedRun run(*args, tmp_, Output::kPipe, Stderr());
      run.WaitUntilOutputIsFull();
      run.Signal(c.signal_number);
      EXPECT_EQ(run.Wait(), c.status);
      for (std::size_t i = 0; i < old_.size(); ++i) {
        const Bytes now = testfs::ReadFile(tree_.git_files[i]);
        EXPECT_TRUE(now == old_[i] || now == new_[i]) << tree_.git_files[i];
      }
      EXPECT_EQ(TemporaryFiles(tree_.directory + "/src/git"), std::vector<std::string>{});
      EXPECT_EQ(testfs::ListNames(tmp_), std::vector<std::string>{}) << "working directory left";
    }
  }
}

// A stopped run still writes its summary and the report it was asked for,
// marked as interrupted, naming as rewritten exactly the areas it saved.
TEST_F(InterruptedRunTest, StoppedRunWritesTheSummaryAndTheReport) {
  const std::string report = dir_.Join("report.json");
  std::vector<std::string> args = args_;
  args.insert(args.end(), {"-jobs", "1", "-report", report});
  SpawnedRun run(args, tmp_, Output::kPipe, Stderr());
  run.WaitUntilOutputIsFull();
  run.Signal(SIGINT);
  EXPECT_EQ(run.Wait(), 130);
  const int renewed = CheckOldOrNew();
  CheckNothingLeft();
  const std::string err = ReadText(Stderr());
  EXPECT_NE(err.find("Kestrane summary:\n"), std::string::npos) << err;
  EXPECT_NE(err.find("  interrupted by SIGINT: " + std::to_string(renewed) +
                     (renewed == 1 ? " area was saved" : " areas were saved")),
            std::string::npos)
      << err;
  const nlohmann::json document = nlohmann::json::parse(ReadText(report));
  EXPECT_EQ(document["interrupted"], "SIGINT");
  EXPECT_EQ(document["exit_status"], 130);
  int rewritten = 0;
  for (const auto& area : document["areas"]) rewritten += area["outcome"] == "rewritten";
  EXPECT_EQ(rewritten, renewed);
}

TEST_F(InterruptedRunTest, ClosedStandardOutputDoesNotStopTheRun) {
  SpawnedRun run(args_, tmp_, Output::kClosedPipe, Stderr());
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(CheckOldOrNew(), static_cast<int>(new_.size()));
  CheckNothingLeft();
  // The same through a reader that quits after the first line.
  Restore();
  std::string command = ShellQuote(KESTRANE_BINARY);
  for (const std::string& arg : args_) command += " " + ShellQuote(arg);
  command += "; echo $? >" + ShellQuote(dir_.Join("status"));
  ProgramResult result = RunProgram("/bin/sh", {"-c", "{ " + command + "; } | head -n 1"}, tmp_);
  EXPECT_EQ(result.output, "Loading module...\n");
  EXPECT_EQ(ReadText(dir_.Join("status")), "0\n");
  EXPECT_EQ(CheckOldOrNew(), static_cast<int>(new_.size()));
}

// Kills at moments spread over a whole run, both the kind the run can
// answer and the kind it cannot.
TEST_F(InterruptedRunTest, KilledAtRandomMomentsEveryAreaFileIsOldOrNewAndNothingStays) {
  std::mt19937 random(12);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(run_time_).count();
  int renewed_seen = 0, leftovers_seen = 0;
  for (int round = 0; round < 40; ++round) {
    const int signal_number = round % 2 == 0 ? SIGTERM : SIGKILL;
    SCOPED_TRACE("round " + std::to_string(round));
    Restore();
    SpawnedRun run(args_, tmp_, Output::kDevNull, Stderr());
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (span + 1)));
    run.Signal(signal_number);
    const int status = run.Wait();
    renewed_seen += CheckOldOrNew();
    if (signal_number == SIGTERM) {
      // Before the run has started (still loading the program) the request
      // ends the process the system's way: nothing was touched yet.
      EXPECT_TRUE(status == 143 || status == 0 || status == 1000 + SIGTERM) << status;
      CheckNothingLeft();
    } else {
      ASSERT_TRUE(status == 1000 + SIGKILL || status == 0) << status;
      leftovers_seen += !TemporaryFiles(module_.module_directory).empty();
      // The next run clears what the killed one left and does the work.
      ProgramResult next = RunProgram(KESTRANE_BINARY, args_, tmp_);
      EXPECT_EQ(next.exit_status, 0);
      EXPECT_EQ(CheckOldOrNew(), static_cast<int>(new_.size()));
      CheckNothingLeft();
    }
  }
  // The moments did fall inside the runs.
  EXPECT_GT(renewed_seen, 0);
  std::cout << "[          ] area files found renewed after a kill: " << renewed_seen
            << ", rounds with temporary files left by SIGKILL: " << leftovers_seen << "\n";
}

// The module kept as an archive and written back with -writearchive: after
// a kill at any moment the archive is its old or its complete new self, and
// the next run leaves no temporary file beside it.
TEST_F(RunSafetyTest, ArchiveKilledAtRandomMomentsIsOldOrNewAndNothingStays) {
  ModuleShape shape;
  shape.areas = 8;
  shape.instances = 3000;
  shape.refreshes = 2000;
  shape.templates = 60;
  const GeneratedModule module = GenerateModule(dir_.Join("game"), shape);
  const std::string archive = PackModuleInPlace(module.module_directory, ModuleArchiveOptions(32));
  const std::string modules = module.home + "/Modules";
  std::vector<std::string> args = FullRefreshArguments(module, shape);
  args.push_back("-writearchive");
  const Bytes old_bytes = testfs::ReadFile(archive);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunProgram(KESTRANE_BINARY, args, tmp_).exit_status, 0);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
  const Bytes new_bytes = testfs::ReadFile(archive);
  ASSERT_NE(new_bytes, old_bytes);

  std::mt19937 random(24);
  int renewed_seen = 0;
  for (int round = 0; round < 30; ++round) {
    const int signal_number = round % 2 == 0 ? SIGTERM : SIGKILL;
    SCOPED_TRACE("round " + std::to_string(round));
    testfs::WriteFile(archive, old_bytes);
    SpawnedRun run(args, tmp_, Output::kDevNull, Stderr());
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (span + 1)));
    run.Signal(signal_number);
    const int status = run.Wait();
    const Bytes now = testfs::ReadFile(archive);
    EXPECT_TRUE(now == old_bytes || now == new_bytes);
    renewed_seen += now == new_bytes;
    if (signal_number == SIGTERM) {
      EXPECT_TRUE(status == 143 || status == 0 || status == 1000 + SIGTERM) << status;
    } else {
      ASSERT_TRUE(status == 1000 + SIGKILL || status == 0) << status;
      ProgramResult next = RunProgram(KESTRANE_BINARY, args, tmp_);
      EXPECT_EQ(next.exit_status, 0);
      EXPECT_EQ(testfs::ReadFile(archive), new_bytes);
    }
    EXPECT_EQ(TemporaryFiles(modules), std::vector<std::string>{});
    EXPECT_EQ(testfs::ListNames(tmp_), std::vector<std::string>{}) << "working directory left";
  }
  std::cout << "[          ] archives found rewritten after a kill: " << renewed_seen << "\n";
}

TEST_F(RunSafetyTest, FullDiskIsReportedWithTheSystemsReasonAndTheRunGoesOn) {
  if (!IsRoot() || !HasProgram("/usr/bin/unshare") ||
      RunProgram("/usr/bin/unshare",
                 {"-m", "/bin/sh", "-c", "mount -t tmpfs -o size=64k tmpfs " + ShellQuote(tmp_)},
                 "")
              .exit_status != 0)
    GTEST_SKIP() << "needs root and a private mount namespace to mount a small tmpfs";
  // A big area whose new file does not fit beside the old one, and a small
  // one that does.
  std::vector<gfftest::Struct> crowd;
  for (int i = 0; i < 600; ++i)
    crowd.push_back(
        Instance("goba", {ExoString("Tag", "A-OLD"), ExoString("Padding", std::string(40, 'p'))}));
  restest::ModuleInfo info;
  info.name = "Full";
  info.areas = {"big", "small"};
  std::vector<restest::File> files =
      AreaFiles("big", "Big", "B", AreaGit({{"Creature List", crowd}}));
  for (restest::File& f : AreaFiles("small", "Small", "S", TwoGoblinGit(1)))
    files.push_back(std::move(f));
  files.push_back(GoblinTemplate("goba", "A-NEW"));
  AddModule(info, files);
  const Bytes big_before = testfs::ReadFile(ModuleFile("big.git"));
  ASSERT_GT(big_before.size(), 40u * 1024);
  ASSERT_LT(big_before.size(), 80u * 1024);

  // The module moves onto a 128 KiB tmpfs for the run and back afterwards.
  const std::string saved = dir_.Join("saved");
  std::string command = "set -e; cp -a " + ShellQuote(ModuleDirectory()) + " " + ShellQuote(saved) +
                        "; mount -t tmpfs -o size=128k tmpfs " + ShellQuote(ModuleDirectory()) +
                        "; cp -a " + ShellQuote(saved) + "/. " + ShellQuote(ModuleDirectory()) +
                        "; set +e; " + ShellQuote(KESTRANE_BINARY);
  // One area after the other: areas written side by side share what space
  // is left, so which of them finds the disk full depends on their timing.
  for (const std::string& arg : Arguments({"goba"}, {"creature"}, {"-jobs", "1"}))
    command += " " + ShellQuote(arg);
  command += "; status=$?; rm -rf " + ShellQuote(saved) + "; cp -a " +
             ShellQuote(ModuleDirectory()) + " " + ShellQuote(saved) + "; exit $status";
  ProgramResult result = RunProgram("/usr/bin/unshare", {"-m", "/bin/sh", "-c", command}, tmp_);
  EXPECT_EQ(result.exit_status, 1);
  const std::string big_path = ModuleFile("big.git");
  EXPECT_NE(result.output.find("WARNING: Failed to write area instance file '"), std::string::npos);
  EXPECT_NE(result.output.find("big.git' (No space left on device).\n"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find(kFinishedLine), std::string::npos);
  EXPECT_EQ(testfs::ReadFile(saved + "/big.git"), big_before);
  EXPECT_TRUE(Contains(testfs::ReadFile(saved + "/small.git"), "A-NEW"));
  EXPECT_EQ(TemporaryFiles(saved), std::vector<std::string>{});
}

// Areas refreshed side by side hold files open (new files waiting for their
// turn, old ones until a worker lets them go): a module of many more areas
// than the process may have open files must still be refreshed whole, as one
// area after the other is.
TEST_F(RunSafetyTest, ManyMoreAreasThanOpenFilesAllowedAreAllRefreshed) {
  constexpr int kAreas = 150;
  const std::vector<std::string> gits = AddGoblinModule(kAreas, 2);
  const std::vector<std::pair<std::string, Bytes>> pristine = Snapshot();
  std::string sequential_log;
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-jobs ") + jobs);
    for (const auto& [name, bytes] : pristine) testfs::WriteFile(ModuleFile(name), bytes);
    std::vector<std::string> arguments = {"-c", "ulimit -n 40 && exec \"$0\" \"$@\"",
                                          KESTRANE_BINARY};
    for (const std::string& arg : Arguments({"goba", "gobb"}, {"creature"}, {"-jobs", jobs}))
      arguments.push_back(arg);
    ProgramResult result = RunProgram("/bin/sh", arguments, tmp_);
    EXPECT_EQ(result.exit_status, 0) << result.output.substr(0, 2000);
    EXPECT_EQ(result.output.find("WARNING"), std::string::npos);
    for (const std::string& git : gits)
      EXPECT_TRUE(Contains(testfs::ReadFile(git), "B-NEW")) << git;
    EXPECT_EQ(TemporaryFiles(ModuleDirectory()), std::vector<std::string>{});
    if (sequential_log.empty()) sequential_log = result.output;
    EXPECT_EQ(result.output, sequential_log);
  }
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
