// Where a run writes besides the area files (-report, -backup): devices,
// FIFOs, sockets and links at the named path are written through or
// refused, never replaced, and the module's own files are never the
// target. Runs of the built tool on a small module.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/area_backup.h"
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

mode_t KindOf(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & S_IFMT;
}

std::string LinkTarget(const std::string& path) {
  char target[4096];
  const ssize_t length = ::readlink(path.c_str(), target, sizeof(target));
  return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

class OutputPathsTest : public EndToEndTest {
 protected:
  OutputPathsTest() {
    gfftest::Struct goblin;
    goblin.fields.push_back(ExoString("Tag", "NEW"));
    tree_.AddOverrideFiles(restest::Root::kHome, {GffFile("orc01.utc", goblin, "UTC ")});
    tree_.AddHak(restest::Root::kHome, "Town Hak", {GffFile("elf01.utc", goblin, "UTC ")});
    const gfftest::Struct git =
        AreaGit({{"Creature List", {Instance("gob01", {ExoString("Tag", "OLD")})}}});
    std::vector<restest::File> files = AreaFiles("Town Gate", "Town Gate", "GATE", git);
    files.push_back(GffFile("gob01.utc", goblin, "UTC "));
    restest::ModuleInfo info;
    info.name = "Town";
    info.haks = {"Town Hak"};
    info.areas = {"Town Gate"};
    AddModule(info, files);
  }

  ProcessResult RunTool(const std::vector<std::string>& extra) {
    std::vector<std::string> all = {KESTRANE_BINARY};
    for (const std::string& argument : Arguments({"gob01"}, {"creature"}, extra))
      all.push_back(argument);
    ProcessResult result = RunProcess(all, testsys::TemporaryDirectoryEnvironment(tmp_));
    EXPECT_EQ(testfs::ListNames(tmp_), std::vector<std::string>{});
    return result;
  }

  std::string Git() const { return ModuleFile("Town Gate.git"); }
};

// A FIFO (what the shell makes of ">(jq .)"), a device and a link to a
// file: the report goes through them, and each stays what it was.
TEST_F(OutputPathsTest, ReportIsWrittenThroughFifosDevicesAndLinks) {
  {
    SCOPED_TRACE("fifo");
    const std::string fifo = dir_.Join("report pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The read end is open before the run, so the tool's open does not
    // wait; the small report fits in the pipe's buffer.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const ProcessResult run = RunTool({"-dryrun", "-report", fifo});
    std::string received;
    char buffer[4096];
    for (ssize_t got; (got = ::read(reader, buffer, sizeof(buffer))) > 0;)
      received.append(buffer, static_cast<std::size_t>(got));
    ::close(reader);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(KindOf(fifo), S_IFIFO);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(nlohmann::json::parse(received)["module"], kModule);
  }
  {
    SCOPED_TRACE("link to a file");
    const std::string file = dir_.Join("reports/latest.json");
    testfs::WriteFile(file, "old");
    const std::string link = dir_.Join("report link");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    const ProcessResult run = RunTool({"-dryrun", "-report", link});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(KindOf(link), S_IFLNK);
    EXPECT_EQ(LinkTarget(link), file);
    const std::vector<std::uint8_t> bytes = testfs::ReadFile(file);
    EXPECT_EQ(nlohmann::json::parse(bytes.begin(), bytes.end())["module"], kModule);
    EXPECT_EQ(testfs::ListNames(dir_.Join("reports")), std::vector<std::string>{"latest.json"});
  }
  {
    SCOPED_TRACE("device");
    // The null device, made anew in the test's own directory.
    const std::string device = dir_.Join("null device");
    if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
      std::printf("no device node made (%s): that case is left out\n", std::strerror(errno));
    } else {
      const ProcessResult run = RunTool({"-dryrun", "-report", device});
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(KindOf(device), S_IFCHR);
    }
  }
}

// What cannot be written in place is refused with the reason, and stays.
TEST_F(OutputPathsTest, ReportOntoASocketOrADanglingLinkFailsAndLeavesItAlone) {
  const std::string socket_path = dir_.Join("report.sock");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  const std::string dangling = dir_.Join("dangling");
  ASSERT_EQ(::symlink(dir_.Join("nowhere/report.json").c_str(), dangling.c_str()), 0);
  struct Case {
    std::string path;
    mode_t kind;
    const char* reason;
  };
  const Case cases[] = {
      {socket_path, S_IFSOCK, "No such device or address"},
      {dangling, S_IFLNK, "leads nowhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ProcessResult run = RunTool({"-report", c.path});
    EXPECT_EQ(run.status, 1);
    // The report's failure ends neither the process nor the areas' work.
    EXPECT_NE(run.out.find("Finished processing module."), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("Kestrane summary:"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Failed to write report '" + c.path + "'"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(KindOf(c.path), c.kind);
  }
  EXPECT_EQ(LinkTarget(dangling), dir_.Join("nowhere/report.json"));
  ::close(listener);
}

// A report or backup that would land on what the run reads or rewrites is
// a command-line error: status 255 before anything is read or written.
TEST_F(OutputPathsTest, TargetsTheRunReadsOrRewritesAreRefusedBeforeAnythingIsWritten) {
  const std::string link_to_ifo = dir_.Join("ifo link");
  ASSERT_EQ(::symlink(ModuleFile("module.ifo").c_str(), link_to_ifo.c_str()), 0);
  struct Case {
    std::vector<std::string> options;
    const char* message;
  };
  const Case cases[] = {
      {{"-report", ModuleFile("module.ifo")}, "is a file of the game or the module"},
      {{"-report", Git()}, "is a file of the game or the module"},
      {{"-report", ModuleFile("gob01.utc")}, "is a file of the game or the module"},
      {{"-report", link_to_ifo}, "is a file of the game or the module"},
      {{"-report", tree_.home() + "/HAK/Town Hak.hak"}, "is a file of the game or the module"},
      {{"-report", tree_.home() + "/override/orc01.utc"}, "is a file of the game or the module"},
      {{"-report", tree_.install() + "/dialog.tlk"}, "is a file of the game or the module"},
      {{"-report", ModuleDirectory()}, "is the module directory"},
      {{"-report", ModuleDirectory() + "/"}, "is the module directory"},
      {{"-report", dir_.path()}, "is a directory"},
      {{"-backup", ModuleDirectory()}, "is the module directory"},
      {{"-backup", tree_.home() + "/override"}, "is a directory the run reads from"},
      {{"-report", ""}, "The report file (-report <file>) must be named"},
      {{"-backup", ""}, "The backup directory (-backup <dir>) must be named"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + c.options[1]);
    const std::vector<std::uint8_t> git = testfs::ReadFile(Git());
    const std::vector<std::uint8_t> ifo = testfs::ReadFile(ModuleFile("module.ifo"));
    const std::vector<std::string> names = testfs::ListNames(ModuleDirectory());
    const ProcessResult run = RunTool(c.options);
    EXPECT_EQ(run.status, 255);
    EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out << run.err;
    EXPECT_EQ(run.out.find("Loading module"), std::string::npos) << run.out;
    EXPECT_EQ(testfs::ReadFile(Git()), git);
    EXPECT_EQ(testfs::ReadFile(ModuleFile("module.ifo")), ifo);
    EXPECT_EQ(testfs::ListNames(ModuleDirectory()), names);
  }
  EXPECT_EQ(KindOf(link_to_ifo), S_IFLNK);
  // Beside the module and in new directories of the game tree, all is well.
  testfs::MakeDirectories(tree_.home() + "/reports");
  const ProcessResult fine = RunTool(
      {"-report", tree_.home() + "/reports/town.json", "-backup", tree_.home() + "/backups"});
  EXPECT_EQ(fine.status, 0) << fine.out << fine.err;
  EXPECT_TRUE(testfs::Exists(tree_.home() + "/reports/town.json"));
  EXPECT_TRUE(testfs::Exists(tree_.home() + "/backups/Town Gate.git"));
  // A report kept in the home directory itself is written again.
  for (int run = 0; run < 2; ++run) {
    const ProcessResult again = RunTool({"-dryrun", "-report", tree_.home() + "/town.json"});
    EXPECT_EQ(again.status, 0) << again.err;
  }
}

// The reason a backup directory cannot be made is the one its creation
// met, not what a later look at the path says (a read-only file system was
// reported as "No such file or directory"; here a link that leads nowhere
// stands in the directory's place).
TEST(AreaBackupTest, DirectoryThatCannotBeMadeGivesTheCreationsReason) {
  TempDir dir;
  testfs::WriteFile(dir.Join("Town Gate.git"), "GIT V3.2");
  const std::string dangling = dir.Join("backups");
  ASSERT_EQ(::symlink(dir.Join("gone").c_str(), dangling.c_str()), 0);
  try {
    BackUpAreaFile(dir.Join("Town Gate.git"), dangling);
    ADD_FAILURE() << "backed up into a link that leads nowhere";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot create backup directory '" + dangling + "' (File exists)");
  }
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
