// The README's commands, run as a builder would type them: against the
// sample game, with the README's own refresh.txt pointed at it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/app/run_program.h"
#include "support/app/sample_game.h"
#include "support/common/run_process.h"
#include "support/common/temp_dir.h"
#include "support/common/test_system.h"

namespace kestrane {

namespace apptest {
namespace {

struct Block {
  std::string language;
  std::vector<std::string> lines;
};

std::vector<Block> ReadmeBlocks() {
  std::ifstream in(std::string(KESTRANE_SOURCE_DIR) + "/README.md");
  std::vector<Block> blocks;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    // Blocks inside list items are indented.
    line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size()
                                                                   : line.find_first_not_of(' '));
    if (line.rfind("```", 0) == 0) {
      if (!inside) blocks.push_back({line.substr(3), {}});
      inside = !inside;
    } else if (inside) {
      blocks.back().lines.push_back(line);
    }
  }
  return blocks;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The tool's part of a README line: from "build/kestrane_sample_game",
// "build/kestrane " or a leading "kestrane "; empty for other lines and
// for those that write outside the working directory.
std::string ToolCommand(const std::string& line) {
  // Synopses (<homedir>) and paths outside the working directory are no
  // commands to run here.
  if (line.find("/tmp/") != std::string::npos || line.find('<') != std::string::npos)
    return std::string();
  for (const char* start : {"build/kestrane_sample_game ", "build/kestrane "}) {
    const std::size_t at = line.find(start);
    if (at != std::string::npos) return line.substr(at);
  }
  return line.rfind("kestrane ", 0) == 0 ? line : std::string();
}

TEST(ReadmeExamples, CommandsRunOnTheSampleGame) {
  TempDir dir;
  testfs::MakeDirectories(dir.Join("tmp"));
  testfs::MakeDirectories(dir.Join("build"));
  testfs::MakeDirectories(dir.Join("bin"));
  // build/kestrane and a kestrane on the PATH are the built tool.
  const std::string binary_dir =
      std::string(KESTRANE_BINARY).substr(0, std::string(KESTRANE_BINARY).rfind('/'));
  const std::string link = "ln -s " + ShellQuote(KESTRANE_BINARY) + " " +
                           ShellQuote(dir.Join("build/kestrane")) + " && ln -s " +
                           ShellQuote(binary_dir + "/kestrane_sample_game") + " " +
                           ShellQuote(dir.Join("build/kestrane_sample_game")) + " && ln -s " +
                           ShellQuote(KESTRANE_BINARY) + " " + ShellQuote(dir.Join("bin/kestrane"));
  ASSERT_EQ(RunProcess({"/bin/sh", "-c", link}).status, 0);

  const std::vector<Block> blocks = ReadmeBlocks();
  // The README's refresh.txt, pointed at the sample game.
  bool have_refresh = false;
  for (const Block& block : blocks) {
    if (block.lines.empty() || block.lines[0].rfind("# Refresh the guards", 0) != 0) continue;
    std::string text;
    for (const std::string& line : block.lines) text += line + "\n";
    text = Replace(text, "/home/me/Documents/Neverwinter Nights 2", "build/sample/home");
    text = Replace(text, "/opt/games/Neverwinter Nights 2", "build/sample/install");
    text = Replace(text, "Harbour Town", "sample");
    testfs::WriteFile(dir.Join("refresh.txt"), text);
    have_refresh = true;
  }
  ASSERT_TRUE(have_refresh);
  testfs::WriteFile(dir.Join("harbour-templates.txt"),
                    "-template\nguard01\n-template\nmerch*\n-template\ndoor_oak\n");

  std::vector<std::string> environment = testsys::TemporaryDirectoryEnvironment(dir.Join("tmp"));
  environment.push_back("PATH=" + dir.Join("bin") + ":/usr/bin:/bin");
  environment.push_back("HOME=" + dir.Join("user"));
  std::size_t commands = 0;
  for (const Block& block : blocks) {
    for (const std::string& line : block.lines) {
      const std::string command = ToolCommand(line);
      if (command.empty()) continue;
      ++commands;
      // Each example starts from the sample game as it is written.
      if (command.rfind("kestrane ", 0) == 0) {
        ASSERT_EQ(
            RunProcessIn(dir.path(), {"/bin/sh", "-c", "build/kestrane_sample_game build/sample"},
                         environment)
                .status,
            0);
      }
      const ProcessResult result =
          RunProcessIn(dir.path(), {"/bin/sh", "-c", command}, environment);
      EXPECT_EQ(result.status, 0) << command << "\n" << result.out << result.err;
      EXPECT_EQ(result.out.find("ERROR:"), std::string::npos) << command << "\n" << result.out;
      if (command.rfind("build/kestrane_sample_game", 0) == 0) {
        EXPECT_NE(result.out.find("Finished processing module.\n"), std::string::npos) << command;
      }
    }
  }
  EXPECT_GE(commands, 6u) << "the README's commands were found";
  EXPECT_TRUE(testfs::Exists(dir.Join("review.html")));
  EXPECT_TRUE(testfs::Exists(dir.Join("refresh.json")));

  // The jq line over review.json (made as the README says, with a second
  // -report), where jq is installed.
  ASSERT_EQ(RunProcessIn(dir.path(),
                         {"/bin/sh", "-c",
                          "build/kestrane_sample_game build/sample && kestrane @refresh.txt "
                          "-dryrun -report review.html -report review.json"},
                         environment)
                .status,
            0);
  for (const Block& block : blocks) {
    for (const std::string& line : block.lines) {
      if (line.rfind("jq ", 0) != 0 || !testfs::Exists("/usr/bin/jq")) continue;
      const ProcessResult result = RunProcessIn(dir.path(), {"/bin/sh", "-c", line}, environment);
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_NE(result.out.find("guard01 "), std::string::npos) << result.out;
    }
  }

  // The restore block, with the module where its first line says.
  const std::string module = dir.Join("user/Documents/Neverwinter Nights 2/Modules/Harbour Town");
  testfs::MakeDirectories(module);
  for (const Block& block : blocks) {
    if (block.lines.empty() || block.lines[0].rfind("module=", 0) != 0) continue;
    std::string script;
    for (const std::string& line : block.lines) script += line + "\n";
    const ProcessResult result = RunProcessIn(dir.path(), {"/bin/sh", "-c", script}, environment);
    EXPECT_EQ(result.status, 0) << script << result.err;
  }
  EXPECT_EQ(testfs::ListNames(module), testfs::ListNames(dir.Join("backups/2026-12-22")));
  EXPECT_FALSE(testfs::ListNames(module).empty());
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
