// The spill file that refreshed areas wait in: what the workers append comes
// back whole and apart, and the file carries the name that the next run's
// lock removes after a kill, and goes with the object.
#include "app/archive_spill_file.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/replacement_file.h"
#include "support/common/temp_dir.h"

namespace kestrane {

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadBack(platform::OsFile file, std::uint64_t offset, std::size_t count) {
  Bytes bytes(count);
  std::size_t done = 0;
  EXPECT_TRUE(platform::ReadFileAt(file, offset, bytes.data(), count, &done));
  bytes.resize(done);
  return bytes;
}

TEST(ArchiveSpillFileTest, AppendsFromManyThreadsComeBackWholeAndApart) {
  TempDir dir;
  const std::string archive = dir.Join("Sword Coast PW.mod");
  testfs::WriteFile(archive, std::string("the archive"));
  ArchiveSpillFile spill;
  std::string reason;
  ASSERT_TRUE(spill.Create(archive, &reason)) << reason;

  constexpr int kThreads = 8;
  constexpr int kEach = 40;
  struct Piece {
    Bytes bytes;
    std::uint64_t offset = 0;
    bool ok = false;
  };
  std::vector<std::vector<Piece>> pieces(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        Piece piece;
        // Of different sizes, one of them empty, one larger than a page.
        piece.bytes.assign(static_cast<std::size_t>((t * 131 + i * 17) % 5000),
                           static_cast<std::uint8_t>(t * kEach + i));
        std::string why;
        piece.ok = spill.Append(piece.bytes.data(), piece.bytes.size(), &piece.offset, &why);
        pieces[t].push_back(std::move(piece));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::vector<Piece>& of_thread : pieces) {
    for (const Piece& piece : of_thread) {
      ASSERT_TRUE(piece.ok);
      EXPECT_EQ(ReadBack(spill.file(), piece.offset, piece.bytes.size()), piece.bytes);
    }
  }
}

TEST(ArchiveSpillFileTest, CarriesTheNameTheNextRunRemovesAndGoesWithTheObject) {
  TempDir dir;
  const std::string archive = dir.Join("Sword Coast PW.mod");
  testfs::WriteFile(archive, std::string("the archive"));
  std::string path;
  {
    ArchiveSpillFile spill;
    std::string reason;
    ASSERT_TRUE(spill.Create(archive, &reason)) << reason;
    path = spill.path();
    const std::string name = path.substr(dir.path().size() + 1);
    EXPECT_EQ(name.rfind("Sword Coast PW.mod.kestrane-", 0), 0u) << name;
    EXPECT_TRUE(platform::ReplacementFile::IsTemporaryName(name)) << name;
    EXPECT_TRUE(testfs::Exists(path));
    // A second spill file beside the same archive takes another name.
    ArchiveSpillFile other;
    ASSERT_TRUE(other.Create(archive, &reason)) << reason;
    EXPECT_NE(other.path(), path);
  }
  EXPECT_FALSE(testfs::Exists(path));
  EXPECT_EQ(testfs::ListNames(dir.path()), std::vector<std::string>{"Sword Coast PW.mod"});

  // Left by a run killed outright, it is what the next run's lock removes
  // (here while the object still holds it, as a killed run would; some
  // systems keep the name until the file is closed).
  {
    ArchiveSpillFile left;
    std::string reason;
    ASSERT_TRUE(left.Create(archive, &reason)) << reason;
    EXPECT_EQ(platform::RemoveLeftoverReplacements(dir.path()),
              std::vector<std::string>{left.path()});
  }
  EXPECT_EQ(testfs::ListNames(dir.path()), std::vector<std::string>{"Sword Coast PW.mod"});
}

TEST(ArchiveSpillFileTest, ADirectoryThatIsNotThereIsNamed) {
  TempDir dir;
  ArchiveSpillFile spill;
  std::string reason;
  EXPECT_FALSE(spill.Create(dir.Join("no such folder/sample.mod"), &reason));
  EXPECT_FALSE(reason.empty());
}

}  // namespace

}  // namespace kestrane
