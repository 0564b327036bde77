// Which KEY archives a first-game installation holds, in the order the game
// searches them.
#include "resman/first_game_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/common/temp_dir.h"

namespace kestrane {

namespace {

// The names come back without ".key" and in lower case whatever the files are called on disk:
// "Patch.Key" gives "patch", and "Data/NWN_BASE.KEY" gives "data/nwn_base".
TEST(FirstGameKeyNames, ListsTheKeysPresentPatchesAndExpansionsBeforeTheBase) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // relative to the installation
    std::vector<std::string> names;
  };
  // The files of the longer cases are not given in the expected order, so the order of the result
  // cannot come from that of their creation. Place counts as well as name: chitin.key is taken
  // from the installation itself and nwn_base.key from its data directory, not the other way
  // round.
  const Case cases[] = {
      {"NoKeys", {"dialog.tlk", "data/2da.bif"}, {}},
      {"BaseOnly", {"chitin.key"}, {"chitin"}},
      {"Classic",
       {"chitin.key", "xp1.key", "xp2.key", "xp3.key", "patch.key", "xp1patch.key", "xp2patch.key",
        "xp3patch.key"},
       {"xp3patch", "xp2patch", "xp1patch", "patch", "xp3", "xp2", "xp1", "chitin"}},
      {"SomeExpansions", {"xp2patch.key", "chitin.key", "xp1.key"}, {"xp2patch", "xp1", "chitin"}},
      // A Windows installation copied to a case-sensitive file system.
      {"AnyLetterCase", {"CHITIN.KEY", "Patch.Key"}, {"patch", "chitin"}},
      {"EnhancedEdition", {"data/nwn_base.key", "data/base_2da.bif"}, {"data/nwn_base"}},
      {"EnhancedEditionInCapitals", {"Data/NWN_BASE.KEY"}, {"data/nwn_base"}},
      {"OtherKeysAreNotTheGame's", {"mymod.key", "data/chitin.key", "nwn_base.key"}, {}},
  };
  for (const Case& c : cases) {
    TempDir install;
    for (const std::string& file : c.files) testfs::WriteFile(install.Join(file), "x");
    EXPECT_EQ(FirstGameKeyNames(install.path()), c.names) << c.what;
  }
}

TEST(FirstGameKeyNames, SkipsADirectoryNamedLikeAKeyAndAMissingInstallation) {
  TempDir install;
  testfs::MakeDirectories(install.Join("chitin.key"));
  testfs::WriteFile(install.Join("xp1.key"), "x");
  EXPECT_EQ(FirstGameKeyNames(install.path()), std::vector<std::string>{"xp1"});
  // A missing installation gives an empty list, the same answer as one without keys.
  EXPECT_EQ(FirstGameKeyNames(install.Join("missing")), std::vector<std::string>{});
}

}  // namespace

}  // namespace kestrane
