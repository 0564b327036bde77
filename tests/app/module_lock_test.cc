// The module's lock on real directories: the leftovers it removes and the
// listings it keeps for the load.
#include "app/module_lock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/directory.h"
#include "support/common/temp_dir.h"

namespace kestrane {

namespace {

// Creates ModuleLock objects on temporary home and install trees and compares what they leave on
// disk, and the listings they hand over, with a fresh listing of the same directories. The
// constructor of the fixture fills both trees alike, with leftovers among files and a directory
// that must stay. Each test then builds a lock and takes its listings.
std::vector<std::string> Names(const std::vector<platform::DirectoryEntry>& entries) {
  std::vector<std::string> names;
  for (const platform::DirectoryEntry& entry : entries) names.push_back(entry.name);
  return names;
}

std::vector<std::string> FreshListing(const std::string& directory) {
  std::vector<platform::DirectoryEntry> entries;
  EXPECT_TRUE(platform::ListDirectory(directory + "/*.*", &entries));
  return Names(entries);
}

class ModuleLockTest : public ::testing::Test {
 protected:
  // The near misses matter as much as the leftovers: "area2.git.tmp" ends like one but lacks the
  // ".kestrane-" part, so it has to survive.
  ModuleLockTest() : home_(dir_.Join("home")), install_(dir_.Join("install")) {
    for (const std::string* base : {&home_, &install_}) {
      const std::string module = *base + "/Modules/My Mod";
      for (const char* name :
           {"module.ifo", "Area 1.GIT", "area 3.git", "area 1.git.kestrane-7-0.tmp",
            "area2.git.kestrane-7-1.tmp", "area2.git", "area2.git.tmp"})
        testfs::WriteFile(module + "/" + name, name);
      // A directory is never removed, whatever its name.
      testfs::WriteFile(module + "/kept.kestrane-7-2.tmp/inner.utc", "x");
    }
  }

  // Joined with the platform's own function, since the result is compared as text with the
  // directory the lock reports.
  std::string Module(const std::string& base) const {
    return platform::JoinPath(platform::JoinPath(base, "Modules"), "My Mod");
  }

  TempDir dir_;
  std::string home_;
  std::string install_;
};

TEST_F(ModuleLockTest, LeftoversGoAndTheListingsKeptAreThoseOfWhatRemains) {
  std::vector<platform::DirectoryListing> listings;
  {
    // The lock is gone before the checks, so they see the state it leaves behind, and the listings
    // have to outlive it.
    ModuleLock lock("My Mod", home_, install_);
    listings = lock.TakeListings();
  }
  ASSERT_EQ(listings.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // The order is part of the check: home first, then install.
    const std::string module = Module(i == 0 ? home_ : install_);
    SCOPED_TRACE(module);
    EXPECT_EQ(listings[i].directory, module);
    const std::vector<std::string> now = FreshListing(module);
    EXPECT_EQ(now,
              (std::vector<std::string>{"Area 1.GIT", "area 3.git", "area2.git", "area2.git.tmp",
                                        "kept.kestrane-7-2.tmp", "module.ifo"}));
    EXPECT_EQ(Names(listings[i].entries), now);
    // Entry 4 is "kept.kestrane-7-2.tmp" in the sorted list above, the directory that is named
    // like a leftover.
    EXPECT_TRUE(listings[i].entries[4].is_directory);
  }
}

TEST_F(ModuleLockTest, DryRunRemovesNothingAndKeepsNoListing) {
  const std::vector<std::string> before = FreshListing(Module(home_));
  // The last argument turns off the removal.
  ModuleLock lock("My Mod", home_, install_, false);
  EXPECT_TRUE(lock.TakeListings().empty());
  EXPECT_EQ(FreshListing(Module(home_)), before);
  EXPECT_EQ(FreshListing(Module(install_)), before);
}

TEST_F(ModuleLockTest, OneDirectoryReachedTwiceIsListedOnce) {
  ModuleLock lock("My Mod", home_, home_);
  const std::vector<platform::DirectoryListing> listings = lock.TakeListings();
  ASSERT_EQ(listings.size(), 1u);
  EXPECT_EQ(Names(listings[0].entries), FreshListing(Module(home_)));
  // The seven files and one directory of the fixture; a cleaned directory would have six entries.
  EXPECT_EQ(FreshListing(Module(install_)).size(), 8u) << "a directory not named was touched";
}

}  // namespace

}  // namespace kestrane
