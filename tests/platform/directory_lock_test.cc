#include "platform/directory_lock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/common/temp_dir.h"

namespace kestrane {

namespace {

TEST(DirectoryLock, ExclusiveUntilReleasedAndLeavesNothingBehind) {
  TempDir dir;
  testfs::MakeDirectories(dir.Join("module"));
  platform::DirectoryLock first;
  ASSERT_EQ(first.TryLock(dir.Join("module")), platform::DirectoryLock::Result::kLocked)
      << first.error();
  {
    // Another path to the same directory meets the same lock.
    platform::DirectoryLock second;
    EXPECT_EQ(second.TryLock(dir.Join("module/.")),
              platform::DirectoryLock::Result::kHeldElsewhere);
    EXPECT_FALSE(second.locked());
  }
  // Listed while first still holds the lock, so neither holding it nor the refused attempt may
  // leave an entry in the directory.
  EXPECT_EQ(testfs::ListNames(dir.Join("module")), std::vector<std::string>{});
  first.Unlock();
  // first is still in scope, so its Unlock, not its destructor, must have freed the directory.
  platform::DirectoryLock third;
  EXPECT_EQ(third.TryLock(dir.Join("module")), platform::DirectoryLock::Result::kLocked);
  platform::DirectoryLock missing;
  EXPECT_EQ(missing.TryLock(dir.Join("absent")), platform::DirectoryLock::Result::kFailed);
  EXPECT_FALSE(missing.error().empty());
}

}  // namespace

}  // namespace kestrane
