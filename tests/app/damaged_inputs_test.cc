// A run that meets a damaged file of each of the game's formats quotes what
// failed in its warning and error lines in the words the log has always
// used, and ends with the same status: the built tool on the sample game,
// one file damaged at a time.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/app/end_to_end_fixture.h"
#include "support/app/log_lines.h"
#include "support/app/sample_game.h"
#include "support/common/temp_dir.h"

namespace kestrane {

namespace apptest {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

Bytes Overwrite(Bytes bytes, std::size_t at, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) bytes[at + i] = static_cast<std::uint8_t>(text[i]);
  return bytes;
}

class DamagedInputsTest : public EndToEndTest {};

TEST_F(DamagedInputsTest, EachFormatsFailureIsQuotedAsBefore) {
  const std::string root = dir_.Join("Sample Game");
  const std::string module = "/home/Modules/" + std::string(kSampleModule) + "/";
  struct Case {
    const char* name;
    bool first_game;
    std::string file;  // under the game's root
    std::function<Bytes(Bytes)> damage;
    int exit_status;
    std::vector<std::string> lines;  // each among the log's; "<root>" is the game's root
  };
  const std::vector<Case> cases = {
      {"template cut inside its header",
       false,
       module + "guard01.utc",
       [](Bytes bytes) { return Cut(bytes, 6); },
       0,
       {"WARNING:  Exception 'ReadFile( &m_Header ) failed.' loading template guard01.utc, "
        "skipping object instance...\n"}},
      {"template of another version",
       false,
       module + "guard01.utc",
       [](Bytes bytes) { return Overwrite(bytes, 4, "V3.3"); },
       0,
       {"WARNING:  Exception 'Unrecognized GFF version.' loading template guard01.utc, "
        "skipping object instance...\n"}},
      {"area instance file cut",
       false,
       module + "gate.git",
       [](Bytes bytes) { return Cut(bytes, 300); },
       1,
       {ErrorLine("Field accounting is incorrect.")}},
      {"module information cut",
       false,
       module + "module.ifo",
       [](Bytes bytes) { return Cut(bytes, 10); },
       1,
       {ErrorLine("ReadFile( &m_Header ) failed.")}},
      {"talk table cut",
       false,
       "/install/dialog.tlk",
       [](Bytes bytes) { return Cut(bytes, 4); },
       0,
       {"WARNING: Exception 'ReadFile( Header ) failed.' loading base TLK.  STRREF lookup may be "
        "unavailable.\n"}},
      {"zip archive that is none",
       false,
       "/install/Data/templates.zip",
       [](Bytes) { return Bytes{'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'}; },
       0,
       {"WARNING: Failed to open .zip archive 'templates.zip': exception 'Failed to open .zip "
        "archive '<root>/install/Data/templates.zip'.'.\n"}},
      {"KEY file of another type",
       true,
       "/nwn1/install/chitin.key",
       [](Bytes bytes) { return Overwrite(bytes, 0, "KEX "); },
       0,
       {"WARNING: Failed to open .key archive '<root>/nwn1/install/chitin.key': exception "
        "'Header.FileType is not KEY (illegal KEY file)'.\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSampleGame(root);
    const std::string path = root + c.file;
    testfs::WriteFile(path, c.damage(testfs::ReadFile(path)));
    const ProgramResult result =
        Run(c.first_game ? FirstGameSampleArguments(root) : SampleGameArguments(root));
    EXPECT_EQ(result.exit_status, c.exit_status);
    for (std::string line : c.lines) {
      const std::size_t at = line.find("<root>");
      if (at != std::string::npos) line.replace(at, 6, root);
      EXPECT_NE(result.output.find(line), std::string::npos)
          << "no line " << line << "in the log:\n"
          << result.output;
    }
  }
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
