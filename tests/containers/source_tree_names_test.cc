// A module kept as a source tree: the directory container's names for its
// files, at any depth, with GFF resources also as <resref>.<ext>.json.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "containers/directory_container.h"
#include "support/common/temp_dir.h"

namespace kestrane {
namespace {

constexpr ResType kGit = 2023;
constexpr ResType kUtc = 2027;
constexpr ResType kIfo = 2014;

// Entry text "name.type" -> (relative path, JSON) for every entry.
std::map<std::string, std::pair<std::string, bool>> Entries(const DirectoryContainer& container,
                                                            const std::string& root) {
  std::map<std::string, std::pair<std::string, bool>> entries;
  for (FileIndex i = 0;; ++i) {
    const DirectoryEntry* entry = nullptr;
    try {
      entry = &container.GetDirectoryEntry(i);
    } catch (const std::exception&) {
      break;
    }
    entries[ResRefToString(entry->name) + "." + std::to_string(entry->type)] = {
        entry->path.substr(root.size() + 2), entry->json};
  }
  return entries;
}

TEST(SourceTreeNames, JsonAndPlainFilesAtAnyDepthInAnyCase) {
  TempDir dir;
  testfs::WriteFile(dir.Join("src/ifo/module.ifo.json"), "{}");
  testfs::WriteFile(dir.Join("src/git/Deep/Er/Area 01.GIT.JSON"), "{}");
  testfs::WriteFile(dir.Join("src/utc/guard01.utc"), "binary");
  testfs::WriteFile(dir.Join("src/utc/Guard01.utc.json"), "{}");  // used before the plain one
  testfs::WriteFile(dir.Join("src/utc/orc.UTC"), "binary");
  testfs::WriteFile(dir.Join("notes.json"), "no type inside");
  testfs::WriteFile(dir.Join("src/x/thing.zzz.json"), "unknown type");

  DirectoryContainer tree(dir.path(), DirectoryNames::kSourceTree);
  const auto entries = Entries(tree, dir.path());
  const std::map<std::string, std::pair<std::string, bool>> expected = {
      {"module." + std::to_string(kIfo), {"src//ifo//module.ifo.json", true}},
      {"area 01." + std::to_string(kGit), {"src//git//Deep//Er//Area 01.GIT.JSON", true}},
      {"guard01." + std::to_string(kUtc), {"src//utc//Guard01.utc.json", true}},
      {"orc." + std::to_string(kUtc), {"src//utc//orc.UTC", false}},
  };
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(tree.LeftAside(), std::vector<std::string>{dir.path() + "//src//utc//guard01.utc"});
  EXPECT_TRUE(tree.Conflicts().empty());

  // Looked up by name too, in any case of the file's name.
  const FileHandle handle = tree.OpenEncapsulatedFile(MakeResRef("area 01"), kGit);
  EXPECT_NE(handle, 0u);
  tree.CloseEncapsulatedFile(handle);

  // The same directory as a module directory knows nothing of the JSON files.
  DirectoryContainer plain(dir.path());
  const auto plain_entries = Entries(plain, dir.path());
  EXPECT_EQ(plain_entries.count("guard01." + std::to_string(kUtc)), 1u);
  EXPECT_EQ(plain_entries.count("area 01." + std::to_string(kGit)), 0u);
}

TEST(SourceTreeNames, TwoJsonFilesOfOneResourceAreAConflict) {
  TempDir dir;
  testfs::WriteFile(dir.Join("a/gate.git.json"), "{}");
  testfs::WriteFile(dir.Join("b/GATE.git.json"), "{}");
  DirectoryContainer tree(dir.path(), DirectoryNames::kSourceTree);
  ASSERT_EQ(tree.Conflicts().size(), 1u);
  EXPECT_EQ(tree.Conflicts()[0].first, dir.path() + "//a//gate.git.json");
  EXPECT_EQ(tree.Conflicts()[0].second, dir.path() + "//b//GATE.git.json");
}

}  // namespace
}  // namespace kestrane
