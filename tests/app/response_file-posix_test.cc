// A response file that is a pipe, as a script hands over a generated list
// ("@<(list-templates)"): read to its end like a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "support/common/temp_dir.h"

namespace kestrane {

namespace {

TEST(ResponseFiles, APipeIsReadToItsEnd) {
  TempDir dir;
  const std::string path = dir.Join("templates.fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::thread writer([&] {
    std::ofstream out(path);
    out << "-template\na\n# generated\n-template\nb\n";
  });
  const std::string argument = "@" + path;
  const char* argv[] = {"kestrane",    "-module", "m",           "-home", "h",
                        "-installdir", "i",       "-objecttype", "door",  argument.c_str()};
  RunSettings settings;
  const CommandLineOutcome outcome =
      ParseCommandLine(static_cast<int>(std::size(argv)), argv, &settings);
  writer.join();
  EXPECT_EQ(outcome, CommandLineOutcome::kRun);
  EXPECT_EQ(settings.template_names, (std::vector<std::string>{"a", "b"}));
}

}  // namespace

}  // namespace kestrane
