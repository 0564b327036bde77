// Which container answers for each name and type: the first in search
// order that lists it, and within a container the entry listed last.
#include "resman/resource_index.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "resman/search_tiers.h"
#include "support/resman/listed_container.h"

namespace kestrane {

namespace restest {
namespace {

constexpr ResType kUtc = 2027;
constexpr ResType kUtp = 2044;

TEST(ResourceIndexTest, FirstContainerInSearchOrderAndLastEntryAnswer) {
  // Thousands of names in a directory; a hak in front of it lists every
  // third of them again, and one name twice; another type of each tenth
  // name lies behind.
  std::vector<std::pair<std::string, ResType>> directory_entries;
  std::vector<std::pair<std::string, ResType>> hak_entries;
  std::vector<std::pair<std::string, ResType>> back_entries;
  constexpr int kCount = 6000;
  for (int i = 0; i < kCount; ++i) {
    const std::string name = "tmpl_" + std::to_string(i);
    directory_entries.push_back({name, kUtc});
    if (i % 3 == 0) hak_entries.push_back({name, kUtc});
    if (i % 10 == 0) back_entries.push_back({name, kUtp});
  }
  hak_entries.push_back({"tmpl_0", kUtc});  // listed last: this one answers
  auto directory = std::make_unique<ListedContainer>(directory_entries);
  auto hak = std::make_unique<ListedContainer>(hak_entries);
  auto back = std::make_unique<ListedContainer>(back_entries);
  ResourceContainer* directory_pointer = directory.get();
  ResourceContainer* hak_pointer = hak.get();
  ResourceContainer* back_pointer = back.get();
  SearchTiers tiers;
  tiers.Mount(kDirectoryTier, std::move(directory));
  tiers.Mount(kFrontTier, std::move(hak));
  tiers.Mount(kBackTier, std::move(back));

  ResourceIndex index;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    index.Build(tiers);
    EXPECT_EQ(index.size(), std::uint64_t{kCount + kCount / 10});
    for (int i = 0; i < kCount; ++i) {
      const std::string name = "tmpl_" + std::to_string(i);
      const ResourceLocation* utc = index.Find(kUtc, name);
      ASSERT_NE(utc, nullptr) << name;
      if (i == 0) {
        EXPECT_EQ(utc->container, hak_pointer);
        EXPECT_EQ(utc->index, hak_entries.size() - 1);
      } else if (i % 3 == 0) {
        EXPECT_EQ(utc->container, hak_pointer) << name;
        EXPECT_EQ(utc->index, static_cast<FileIndex>(i / 3)) << name;
      } else {
        EXPECT_EQ(utc->container, directory_pointer) << name;
        EXPECT_EQ(utc->index, static_cast<FileIndex>(i)) << name;
      }
      const ResourceLocation* utp = index.Find(kUtp, name);
      if (i % 10 == 0) {
        ASSERT_NE(utp, nullptr) << name;
        EXPECT_EQ(utp->container, back_pointer) << name;
      } else {
        EXPECT_EQ(utp, nullptr) << name;
      }
    }
    for (const char* missing : {"tmpl_", "tmpl_6000", "TMPL_1", "tmpl_1 ", ""}) {
      EXPECT_EQ(index.Find(kUtc, missing), nullptr) << missing;
    }
    // Every location is reachable by its position too.
    for (std::uint64_t position = 0; position < index.size(); ++position) {
      ASSERT_NE(index.At(position), nullptr);
    }
    EXPECT_EQ(index.At(index.size()), nullptr);
    index.Clear();
    EXPECT_EQ(index.size(), 0u);
    EXPECT_EQ(index.Find(kUtc, "tmpl_1"), nullptr);
  }
}

// A type and a name find the entry listed under both, exactly as given,
// and nothing else: not another type, not another letter case, not a name
// cut short or carried on (past the 32 characters a name can have, or past
// a zero byte).
TEST(ResourceIndexTest, TypeAndNameFindTheirEntryOnly) {
  const std::string longest(32, 'x');
  ListedContainer* listed = nullptr;
  SearchTiers tiers;
  {
    auto container = std::make_unique<ListedContainer>(std::vector<std::pair<std::string, ResType>>{
        {"goblin", kUtc}, {"goblin", 0}, {"x", 65535}, {longest, kUtc}, {"t2027", kUtp}});
    listed = container.get();
    tiers.Mount(kDirectoryTier, std::move(container));
  }
  ResourceIndex index;
  index.Build(tiers);
  struct Case {
    ResType type;
    std::string name;
    int entry;  // -1: nothing
  };
  const Case cases[] = {
      {kUtc, "goblin", 0},
      {0, "goblin", 1},
      {65535, "x", 2},
      {kUtc, longest, 3},
      {kUtp, "t2027", 4},
      {kUtp, "goblin", -1},
      {1, "goblin", -1},
      {65534, "x", -1},
      {kUtc, "Goblin", -1},
      {kUtc, "goblin ", -1},
      {kUtc, " goblin", -1},
      {kUtc, "gob", -1},
      {kUtc, "goblins", -1},
      {kUtc, std::string("goblin\0", 7), -1},
      {kUtc, std::string("gob\0lin", 7), -1},
      {kUtc, longest + "x", -1},
      {kUtc, longest.substr(1), -1},
      {kUtc, "", -1},
      {kUtp, "2027", -1},
  };
  for (const Case& c : cases) {
    const ResourceLocation* location = index.Find(c.type, c.name);
    const std::string what = std::to_string(c.type) + " '" + c.name + "'";
    if (c.entry < 0) {
      EXPECT_EQ(location, nullptr) << what;
      continue;
    }
    ASSERT_NE(location, nullptr) << what;
    EXPECT_EQ(location->container, listed) << what;
    EXPECT_EQ(location->index, static_cast<FileIndex>(c.entry)) << what;
  }
}

}  // namespace
}  // namespace restest

}  // namespace kestrane
