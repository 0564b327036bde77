// LoadModule on real game trees: which container answers for a resource
// across and within the search tiers, how the module is found in its forms,
// and the warnings of the stages that fail.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "containers/directory_container.h"
#include "platform/directory.h"
#include "resman/resource_manager.h"
#include "support/common/temp_dir.h"
#include "support/resman/game_tree.h"
#include "support/resman/manager_fixture.h"

namespace kestrane {

namespace restest {
namespace {

constexpr ResType kTxt = 10;
constexpr ResType kUtc = 2027;
constexpr std::uint32_t kFirstLoadFlags =
    kLoadFlagRequireModuleIfo | kLoadFlagSkipHaksAndData | kLoadFlagSkipGranny;
constexpr std::uint32_t kSecondLoadFlags = kLoadFlagRequireModuleIfo | kLoadFlagSkipGranny;

// Builds the whole log line, down to the double space and the newline, because the tests compare
// complete lines for equality.
std::string ModuleWarning(const std::string& text) {
  return "WARNING: Exception '" + text +
         "' loading module resources.  The area map may not function.\n";
}

// Bytes count up from the seed, so Guid(0x10) is 0x10 to 0x1F and Guid(0x20) is 0x20 to 0x2F,
// which differ at each position. A size of 15 gives a GUID that matches the full one as far as it
// goes and is wrong only in length.
std::vector<std::uint8_t> Guid(std::uint8_t seed, std::size_t size = 16) {
  std::vector<std::uint8_t> guid(size);
  for (std::size_t i = 0; i < size; ++i) guid[i] = static_cast<std::uint8_t>(seed + i);
  return guid;
}

class ModuleLoadingTest : public ManagerFixture {
 protected:
  // "where.txt" names the candidate that was mounted.
  static std::vector<File> ModuleFiles(const std::string& label, bool with_ifo = true) {
    // With module.ifo left out, the directory still exists and can be mounted, but a load that
    // requires module.ifo passes it over or fails on it.
    std::vector<File> files = {TextFile("where.txt", label)};
    if (with_ifo) files.push_back(ModuleIfoFile());
    return files;
  }
  // What a demand of the resource finds, or "" when nothing does.
  std::string Find(const std::string& name, ResType type) {
    // Turning the runtime_error into "" lets a test compare a miss like a normal answer. A
    // resource with empty text would look the same as a missing one, so files that are looked up
    // this way need text in them. Exceptions of other kinds still end the test.
    try {
      return DemandText(name, type);
    } catch (const std::runtime_error&) {
      return "";
    }
  }
};

// Every kind of source holds x.utc, labelled with its name; dropping the
// winner each time must hand the answer to the next in the search order.
TEST_F(ModuleLoadingTest, SearchOrderAcrossAndWithinEveryTier) {
  // Highest priority first, and each name doubles as the text stored in that source's x.utc. The
  // bases do not rank alike in each tier: the installation's override, pwc and zip sources come
  // before those under home, and within one base b.zip comes before a.zip.
  const std::vector<std::string> order = {
      "front",         "hak_a",         "hak_b",      "install_override", "home_override",
      "install_pwc",   "home_pwc",      "extra",      "campaign",         "module",
      "install_zip_b", "install_zip_a", "home_zip_b", "home_zip_a",       "key_a",
      "key_b",         "back",
  };
  const std::vector<std::uint8_t> guid = Guid(0x40);
  // Round number first leaves x.utc only in the sources from that index on. With first = 2, front
  // and hak_a hold just filler.utc, so hak_b must answer. A source searched too early shows up as
  // the wrong label, in the round of the source it overtook.
  for (std::size_t first = 0; first < order.size(); ++first) {
    SCOPED_TRACE("winner expected: " + order[first]);
    // A root for each round keeps the x.utc files of earlier rounds out of the later trees.
    const std::string root = temp_.Join("round" + std::to_string(first));
    GameTree tree(root);
    // A source that has dropped out still gets filler.utc, so it stays present and mountable and
    // only the lookup of x changes. The label has to be spelled as in the order list. One that is
    // not found there gets the filler too, and the round that expects it to win then fails.
    auto files = [&](const std::string& label) {
      for (std::size_t i = first; i < order.size(); ++i)
        if (order[i] == label) return std::vector<File>{TextFile("x.utc", label)};
      return std::vector<File>{TextFile("filler.utc", label)};
    };
    const std::string front_dir = root + "/front";
    const std::string back_dir = root + "/back";
    const std::string extra_dir = root + "/extra";
    for (const auto& [dir, label] : {std::pair{front_dir, "front"}, std::pair{back_dir, "back"},
                                     std::pair{extra_dir, "extra"}}) {
      testfs::MakeDirectories(dir);
      for (const File& file : files(label)) testfs::WriteFile(dir + "/" + file.name, file.data);
    }
    tree.AddHak(Root::kHome, "hak_a", files("hak_a"));
    tree.AddHak(Root::kInstall, "hak_b", files("hak_b"));
    tree.AddOverrideFiles(Root::kInstall, files("install_override"));
    tree.AddOverrideFiles(Root::kHome, files("home_override"));
    tree.AddPwcFiles(Root::kInstall, files("install_pwc"));
    tree.AddPwcFiles(Root::kHome, files("home_pwc"));
    tree.AddCampaign(Root::kHome, "camp", guid, files("campaign"));
    std::vector<File> module = files("module");
    // kSecondLoadFlags requires module.ifo, so the module directory carries it even in the rounds
    // where its x.utc has been dropped.
    module.push_back(ModuleIfoFile());
    tree.AddModuleDirectory(Root::kHome, "mod", module);
    tree.AddDataZip(Root::kInstall, "b.zip", files("install_zip_b"));
    tree.AddDataZip(Root::kInstall, "a.zip", files("install_zip_a"));
    tree.AddDataZip(Root::kHome, "b.zip", files("home_zip_b"));
    tree.AddDataZip(Root::kHome, "a.zip", files("home_zip_a"));
    tree.AddKeyArchive("key_a", "bif_a", files("key_a"));
    tree.AddKeyArchive("key_b", "bif_b", files("key_b"));

    // These two are locals of the round, and the manager receives only raw pointers to them
    // through the lists below. They have to stay alive as long as the manager can reach them.
    DirectoryContainer front(front_dir);
    DirectoryContainer back(back_dir);
    ResourceContainer* front_list[] = {&front};
    ResourceContainer* back_list[] = {&back};
    const std::vector<std::string> keys = {"key_a", "key_b"};
    ModuleLoadParams params;
    params.flags = kSecondLoadFlags;
    params.form = kModuleFormDirectoryFirst;
    params.campaign_guid_sought = guid.data();
    params.extra_directory = extra_dir.c_str();
    params.key_list = &keys;
    params.front_containers = front_list;
    params.front_container_count = 1;
    params.back_containers = back_list;
    params.back_container_count = 1;
    // The haks are searched in the order of this list, so hak_a answers before hak_b.
    Manager().LoadModule("mod", "", tree.home(), tree.install(),
                         {MakeResRef("hak_a"), MakeResRef("hak_b")}, &params);
    EXPECT_EQ(Find("x", kUtc), order[first]);
    EXPECT_TRUE(log_.lines.empty()) << log_.All();
    // Ends the manager while front and back still exist. It also makes the next round start with a
    // new manager, not one that has the mounts of this round.
    DestroyManager();
  }
}

// Checks two ranks with one archive: x.utc is in both the hak and the module, and the hak wins.
// y.utc is in the module archive twice, and the later entry wins.
TEST_F(ModuleLoadingTest, HakAnswersBeforeTheModuleArchiveAndLastEntryWinsInAContainer) {
  tree_.AddModuleArchive(Root::kHome, "mod",
                         {ModuleIfoFile(), TextFile("x.utc", "module"), TextFile("y.utc", "first"),
                          TextFile("y.utc", "second")});
  tree_.AddHak(Root::kHome, "hak", {TextFile("x.utc", "hak")});
  Load("mod", kSecondLoadFlags, kModuleFormDirectoryFirst, {"hak"});
  EXPECT_EQ(Find("x", kUtc), "hak");
  EXPECT_EQ(Find("y", kUtc), "second");
  EXPECT_TRUE(log_.lines.empty()) << log_.All();
}

// One layout of candidates for the module named "mod", together with the one that must be mounted.
// The layout is a function, since the table is built before the tree of a test exists.
struct ModuleCase {
  const char* description;
  ModuleForm form;
  std::uint32_t flags;
  std::function<void(GameTree&)> lay_out;
  const char* mounted;  // the where.txt of the module found
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter of
// a failing case. Without it, the struct would be printed as raw bytes.
void PrintTo(const ModuleCase& test, std::ostream* out) { *out << test.description; }

class ModuleSearchTest : public ModuleLoadingTest,
                         public ::testing::WithParamInterface<ModuleCase> {};

// Each candidate carries the same where.txt with its own label, so a single lookup tells which one
// was mounted. The empty log is part of the check: falling back to a later candidate, or passing
// over one without module.ifo, must not warn.
TEST_P(ModuleSearchTest, MountsTheFirstCandidateThatQualifies) {
  const ModuleCase& test = GetParam();
  test.lay_out(tree_);
  Load("mod", test.flags, test.form);
  EXPECT_EQ(Find("where", kTxt), test.mounted);
  EXPECT_TRUE(log_.lines.empty()) << log_.All();
}

// Returns a layout step to be run later against the tree of the test. The captures are copies, and
// label is a string literal, so nothing dangles when the step runs long after this call.
auto Dir(Root root, const char* label, bool with_ifo = true) {
  return [=](GameTree& tree) {
    std::vector<File> files = {TextFile("where.txt", label)};
    if (with_ifo) files.push_back(ModuleIfoFile());
    tree.AddModuleDirectory(root, "mod", files);
  };
}
auto Mod(Root root, const char* label) {
  return [=](GameTree& tree) {
    tree.AddModuleArchive(root, "mod", {TextFile("where.txt", label), ModuleIfoFile()});
  };
}
auto Pwc(Root root, const char* label) {
  return [=](GameTree& tree) {
    tree.AddPwcArchive(root, "mod", {TextFile("where.txt", label), ModuleIfoFile()});
  };
}
auto Nwm(const char* label) {
  return [=](GameTree& tree) {
    tree.AddNwmArchive("mod", {TextFile("where.txt", label), ModuleIfoFile()});
  };
}
// Joins several steps into one. The fold over the comma operator runs them from left to right,
// each on the same tree.
template <class... Layouts>
std::function<void(GameTree&)> All(Layouts... layouts) {
  return [=](GameTree& tree) { (layouts(tree), ...); };
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ModuleSearchTest,
    ::testing::Values(
        ModuleCase{"directory first falls back to the home archive", kModuleFormDirectoryFirst,
                   kSecondLoadFlags, Mod(Root::kHome, "home_mod"), "home_mod"},
        ModuleCase{"directory first tries both bases' directories before any archive",
                   kModuleFormDirectoryFirst, kSecondLoadFlags,
                   All(Mod(Root::kHome, "home_mod"), Dir(Root::kInstall, "install_dir")),
                   "install_dir"},
        ModuleCase{
            "any form: the home base before the installation", kModuleFormAny, kSecondLoadFlags,
            All(Dir(Root::kHome, "home_dir"), Mod(Root::kInstall, "install_mod")), "home_dir"},
        ModuleCase{"any form: archive before directory within a base", kModuleFormAny,
                   kSecondLoadFlags,
                   All(Dir(Root::kHome, "home_dir"), Mod(Root::kHome, "home_mod")), "home_mod"},
        ModuleCase{"a home directory wins over the installation's", kModuleFormDirectoryFirst,
                   kSecondLoadFlags,
                   All(Dir(Root::kHome, "home_dir"), Dir(Root::kInstall, "install_dir")),
                   "home_dir"},
        ModuleCase{"pwc archive, looked for under home first", kModuleFormAny, kSecondLoadFlags,
                   All(Pwc(Root::kInstall, "install_pwc"), Dir(Root::kInstall, "install_dir")),
                   "install_pwc"},
        ModuleCase{"archive first skips directories until the retry", kModuleFormArchiveFirst,
                   kSecondLoadFlags,
                   All(Dir(Root::kHome, "home_dir"), Mod(Root::kInstall, "install_mod")),
                   "install_mod"},
        ModuleCase{"archive first retries with any form", kModuleFormArchiveFirst, kSecondLoadFlags,
                   Dir(Root::kInstall, "install_dir"), "install_dir"},
        ModuleCase{"the nwm archive comes last", kModuleFormDirectoryFirst, kSecondLoadFlags,
                   Nwm("nwm"), "nwm"},
        ModuleCase{"with module.ifo required, a candidate without it is passed over",
                   kModuleFormDirectoryFirst, kSecondLoadFlags,
                   All(Dir(Root::kHome, "home_dir", false), Dir(Root::kInstall, "install_dir")),
                   "install_dir"},
        ModuleCase{"without the requirement, the first existing candidate is mounted",
                   kModuleFormDirectoryFirst, kLoadFlagSkipGranny,
                   All(Dir(Root::kHome, "home_dir", false), Dir(Root::kInstall, "install_dir")),
                   "home_dir"}),
    [](const ::testing::TestParamInfo<ModuleCase>& info) {
      return "Case" + std::to_string(info.index);
    });

// With module.ifo required, one call logs the same warning twice and then throws the same text to
// the caller. Compare the next test, where the missing module costs one warning and the load
// completes.
TEST_F(ModuleLoadingTest, NoModuleWithIfoRequiredWarnsForBothRunsAndFails) {
  tree_.AddOverrideFiles(Root::kHome, {TextFile("x.utc", "override")});
  try {
    Load("mod", kSecondLoadFlags, kModuleFormDirectoryFirst);
    // This records a failure without leaving the test, so the checks on the log and the lookup
    // below still run. The plain try block is here because the text of the exception is checked as
    // well as its type.
    ADD_FAILURE() << "load succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Couldn't locate module file.");
  }
  EXPECT_EQ(log_.lines, (std::vector<std::string>{ModuleWarning("Couldn't locate module file."),
                                                  ModuleWarning("Couldn't locate module file.")}));
  // Nothing after the module stage ran, so no index exists.
  EXPECT_EQ(Find("x", kUtc), "");
}

TEST_F(ModuleLoadingTest, NoModuleWithoutRequirementWarnsOnceAndGoesOn) {
  tree_.AddOverrideFiles(Root::kHome, {TextFile("x.utc", "override")});
  Load("mod", kLoadFlagSkipGranny, kModuleFormDirectoryFirst);
  EXPECT_EQ(log_.lines, std::vector<std::string>{ModuleWarning("Couldn't locate module file.")});
  EXPECT_EQ(Find("x", kUtc), "override");
}

TEST_F(ModuleLoadingTest, ModuleStageFailures) {
  struct Case {
    const char* description;
    std::string module;
    std::function<void(GameTree&)> lay_out;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a name that would leave its directory", "../mod", [](GameTree&) {},
       "Resource name has path characters (illegal)."},
      {"a damaged archive ends the search", "mod",
       [](GameTree& tree) {
         // Four bytes are too few for an archive header, so the file is found but cannot be read.
         // The valid directory under the installation is there to show that the search stops at
         // the damaged archive and does not move on to the next candidate.
         tree.WriteFile(Root::kHome, "Modules/mod.mod", {'j', 'u', 'n', 'k'});
         Dir(Root::kInstall, "install_dir")(tree);
       },
       "ReadFile( Header ) failed."},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.description);
    // The description doubles as the directory name of the tree, so each case needs its own
    // description to get a tree of its own.
    GameTree tree(temp_.Join(test.description));
    test.lay_out(tree);
    // The log belongs to the fixture and keeps growing across the cases, so it is emptied before
    // each load.
    log_.lines.clear();
    ModuleLoadParams params;
    params.flags = kSecondLoadFlags;
    // One warning is expected here, although the same flags give two when no module is found at
    // all.
    EXPECT_THROW(Manager().LoadModule(test.module, "", tree.home(), tree.install(), {}, &params),
                 std::runtime_error);
    EXPECT_EQ(log_.lines, std::vector<std::string>{ModuleWarning(test.text)});
  }
}

// An explicit path takes precedence over the name: "mod" exists with the label by_name in all of
// these loads and must never be the one that answers. The path may lead to a directory or to an
// archive file. The second load also shows that a new load replaces the module mounted by the one
// before.
TEST_F(ModuleLoadingTest, ExplicitModulePath) {
  const std::string directory =
      tree_.AddModuleDirectory(Root::kHome, "elsewhere", ModuleFiles("explicit_dir"));
  const std::string archive = tree_.AddModuleArchive(
      Root::kHome, "other", {TextFile("where.txt", "explicit_mod"), ModuleIfoFile()});
  const std::string bare = tree_.AddModuleDirectory(Root::kHome, "bare", {});
  tree_.AddModuleDirectory(Root::kHome, "mod", ModuleFiles("by_name"));
  for (const auto& [path, expected] :
       {std::pair{directory, "explicit_dir"}, std::pair{archive, "explicit_mod"}}) {
    ModuleLoadParams params;
    params.flags = kSecondLoadFlags;
    params.module_path = path.c_str();
    Load("mod", &params);
    EXPECT_EQ(Find("where", kTxt), expected);
  }
  EXPECT_TRUE(log_.lines.empty()) << log_.All();

  // The explicit directory has no module.ifo. The load fails and names that path, and it does not
  // fall back to the valid module called "mod".
  ModuleLoadParams params;
  params.flags = kSecondLoadFlags;
  params.module_path = bare.c_str();
  EXPECT_THROW(Load("mod", &params), std::runtime_error);
  EXPECT_EQ(log_.lines, std::vector<std::string>{ModuleWarning("No module.ifo in " + bare)});
}

// Covers a hak that exists but cannot be read and one that does not exist. The warnings come in
// the reverse of the order in which the haks were listed, broken before missing, and the name
// "Missing" is reported in lower case. The good hak still answers.
TEST_F(ModuleLoadingTest, HaksThatCannotBeOpenedAreReportedAndSkipped) {
  tree_.AddModuleDirectory(Root::kHome, "mod", ModuleFiles("module"));
  tree_.AddHak(Root::kInstall, "good", {TextFile("x.utc", "good")});
  tree_.WriteFile(Root::kHome, "HAK/broken.hak", {'j', 'u', 'n', 'k'});
  Load("mod", kSecondLoadFlags, kModuleFormDirectoryFirst, {"good", "Missing", "broken"});
  EXPECT_EQ(log_.lines,
            (std::vector<std::string>{
                "WARNING: Failed to load HAK file 'broken' (exception 'ReadFile( Header ) "
                "failed.').  Certain module resources may be unavailable.\n",
                "WARNING: Failed to load HAK file 'missing' (exception 'Failed to open ERF "
                "file.').  Certain module resources may be unavailable.\n"}));
  EXPECT_EQ(Find("x", kUtc), "good");
}

// A bad zip file is reported by its file name, with the full path inside the exception text. A key
// is given without its extension and reported as the full path under the installation. The zip
// warning comes before the key warning, and the good zip stays usable.
TEST_F(ModuleLoadingTest, DataArchivesThatCannotBeOpenedAreReportedAndSkipped) {
  tree_.AddModuleDirectory(Root::kHome, "mod", ModuleFiles("module"));
  const std::string bad = tree_.WriteFile(Root::kHome, "Data/bad.zip", {'j', 'u', 'n', 'k'});
  tree_.AddDataZip(Root::kInstall, "good.zip", {TextFile("x.utc", "zip")});
  const std::vector<std::string> keys = {"nokey"};
  ModuleLoadParams params;
  params.flags = kSecondLoadFlags;
  params.key_list = &keys;
  Load("mod", &params);
  EXPECT_EQ(log_.lines,
            (std::vector<std::string>{
                "WARNING: Failed to open .zip archive 'bad.zip': exception 'Failed to open .zip "
                "archive '" +
                    bad + "'.'.\n",
                "WARNING: Failed to open .key archive '" + tree_.install() +
                    "/nokey.key': exception 'Failed to open KEY file.'.\n"}));
  EXPECT_EQ(Find("x", kUtc), "zip");
}

TEST_F(ModuleLoadingTest, FlagsSelectTheStages) {
  tree_.AddModuleDirectory(Root::kHome, "mod", {ModuleIfoFile(), TextFile("m.txt", "module")});
  tree_.AddHak(Root::kHome, "hak", {TextFile("h.txt", "hak")});
  tree_.AddOverrideFiles(Root::kHome, {TextFile("o.txt", "override")});
  tree_.AddDataZip(Root::kHome, "data.zip", {TextFile("z.txt", "zip")});
  const std::string front_dir = temp_.Join("front");
  testfs::WriteFile(front_dir + "/f.txt", "front");
  DirectoryContainer front(front_dir);
  ResourceContainer* front_list[] = {&front};

  struct Case {
    std::uint32_t flags;
    std::vector<std::string> visible;
  };
  const std::vector<Case> cases = {
      {kLoadFlagSkipGranny, {"f", "m", "h", "o", "z"}},
      {kFirstLoadFlags, {"f", "m", "o"}},
      {kLoadFlagSkipModule | kLoadFlagSkipGranny, {"f", "o", "z"}},
      {kLoadFlagSkipOverride | kLoadFlagSkipGranny, {"f"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.flags);
    ModuleLoadParams params;
    params.flags = test.flags;
    params.front_containers = front_list;
    params.front_container_count = 1;
    Load("mod", &params, {"hak"});
    std::vector<std::string> visible;
    for (const char* name : {"f", "m", "h", "o", "z"})
      if (!Find(name, kTxt).empty()) visible.push_back(name);
    EXPECT_EQ(visible, test.visible);
  }
  EXPECT_TRUE(log_.lines.empty()) << log_.All();
  // Containers handed in stay the caller's.
  DestroyManager();
  EXPECT_EQ(front.GetEncapsulatedFileCount(), 1u);
}

TEST_F(ModuleLoadingTest, FirstGameLayoutUsesShortNames) {
  tree_.AddModuleArchive(Root::kHome, "mod",
                         {ModuleIfoFile(), TextFile("a_rather_long_template_name.utc", "module")},
                         16);
  tree_.AddHak(Root::kHome, "hak", {TextFile("x.utc", "hak")}, 16);
  Load("mod", kSecondLoadFlags | kLoadFlagNwn1, kModuleFormDirectoryFirst, {"hak"});
  EXPECT_EQ(Find("x", kUtc), "hak");
  EXPECT_EQ(Find("a_rather_long_te", kUtc), "module");
  EXPECT_TRUE(log_.lines.empty()) << log_.All();
}

TEST_F(ModuleLoadingTest, CampaignIsFoundByGuidHomeFirst) {
  tree_.AddModuleDirectory(Root::kHome, "mod", ModuleFiles("module"));
  // Three campaigns stand in the way of a simple match: a_other has a different GUID, b_malformed
  // has only the first 15 bytes of the sought one, and the real match is under the installation.
  // The malformed one must cost a warning and not end the search.
  const std::vector<std::uint8_t> sought = Guid(0x10);
  tree_.AddCampaign(Root::kHome, "a_other", Guid(0x20), {TextFile("x.utc", "other")});
  const std::string malformed =
      tree_.AddCampaign(Root::kHome, "b_malformed", Guid(0x10, 15), {TextFile("x.utc", "bad")});
  tree_.AddCampaign(Root::kInstall, "c_match", sought, {TextFile("x.utc", "install_campaign")});

  ModuleLoadParams params;
  params.flags = kSecondLoadFlags;
  params.campaign_guid_sought = sought.data();
  Load("mod", &params);
  EXPECT_EQ(Find("x", kUtc), "install_campaign");
  // The load writes this field of the caller's parameters. It holds 16 raw bytes with no
  // terminator, hence the comparison by range.
  EXPECT_EQ(std::vector<std::uint8_t>(params.campaign_guid_in_effect,
                                      params.campaign_guid_in_effect + 16),
            sought);
  EXPECT_EQ(log_.lines, std::vector<std::string>{"WARNING: Failed to process campaign (FileId "
                                                 "#1) in '" +
                                                 malformed + "': 'Malformed GUID.'.\n"});

  // The same GUID under home as well: home's is examined first.
  tree_.AddCampaign(Root::kHome, "d_match", sought, {TextFile("x.utc", "home_campaign")});
  Load("mod", &params);
  EXPECT_EQ(Find("x", kUtc), "home_campaign");
}

TEST_F(ModuleLoadingTest, NoMatchingCampaignLeavesTheAdHocGuid) {
  tree_.AddModuleDirectory(Root::kHome, "mod", ModuleFiles("module"));
  tree_.AddCampaign(Root::kHome, "other", Guid(0x20), {TextFile("x.utc", "other")});
  const std::vector<std::uint8_t> sought = Guid(0x10);
  ModuleLoadParams params;
  params.flags = kSecondLoadFlags;
  params.campaign_guid_sought = sought.data();
  Load("mod", &params);
  // Nine letters, and the rest of the 16 bytes are zero, since an array initialiser fills the
  // elements it does not name with zeros. When no campaign matches, this marker is reported as the
  // GUID in effect. No campaign is mounted and nothing is logged.
  const std::uint8_t ad_hoc[16] = {'A', 'd', 'H', 'o', 'c', 'G', 'U', 'I', 'D', 0};
  EXPECT_EQ(std::vector<std::uint8_t>(params.campaign_guid_in_effect,
                                      params.campaign_guid_in_effect + 16),
            std::vector<std::uint8_t>(ad_hoc, ad_hoc + 16));
  EXPECT_EQ(Find("x", kUtc), "");
  EXPECT_TRUE(log_.lines.empty()) << log_.All();
}

// Only campaign*.cam files are read, the highest index of a directory
// first; one that cannot be read is reported by its place and passed over.
TEST_F(ModuleLoadingTest, CampaignFilesThatCannotBeReadArePassedOver) {
  tree_.AddModuleDirectory(Root::kHome, "mod", ModuleFiles("module"));
  const std::vector<std::uint8_t> sought = Guid(0x10);
  // This campaign.cam can be decoded but holds no GUID, while the next one is not in the format at
  // all. They fail at different steps, and each must get a warning that names its own directory.
  const std::string no_guid = tree_.AddCampaign(Root::kHome, "a_no_guid", Guid(0x20));
  testfs::WriteFile(no_guid + "/campaign.cam", EncodeModuleIfo({}));
  const std::string not_gff = tree_.AddCampaign(Root::kHome, "b_not_gff", Guid(0x20));
  testfs::WriteFile(not_gff + "/campaign.cam", std::string("not a GFF file at all"));
  // Not named campaign*: never opened, so its damage goes unnoticed.
  tree_.AddCampaign(Root::kHome, "c_other_name", Guid(0x20),
                    {TextFile("other.cam", "damaged"), TextFile("x.utc", "c")});
  // campaign2.cam comes after campaign.cam and is read first.
  const std::string match =
      tree_.AddCampaign(Root::kHome, "d_match", Guid(0x20), {TextFile("x.utc", "d")});
  // Only campaign2.cam holds the sought GUID. If campaign.cam were read first, its damage would
  // add a third warning, so the count of two lines below also proves the reading order.
  testfs::WriteFile(match + "/campaign2.cam", EncodeCampaignCam(sought));
  testfs::WriteFile(match + "/campaign.cam", std::string("never read"));

  ModuleLoadParams params;
  params.flags = kSecondLoadFlags;
  params.campaign_guid_sought = sought.data();
  Load("mod", &params);
  EXPECT_EQ(Find("x", kUtc), "d");
  ASSERT_EQ(log_.lines.size(), 2u) << log_.All();
  EXPECT_EQ(log_.lines[0], "WARNING: Failed to process campaign (FileId #1) in '" + no_guid +
                               "': 'Failed to read GUID.'.\n");
  const std::string prefix =
      "WARNING: Failed to process campaign (FileId #1) in '" + not_gff + "': '";
  // rfind with position 0 can match only at the start, so this tests for the prefix. The reason
  // that follows it is left open, and the next check only makes sure that it is not empty.
  EXPECT_EQ(log_.lines[1].rfind(prefix, 0), 0u) << log_.lines[1];
  EXPECT_NE(log_.lines[1], prefix + "'.\n");
}

TEST_F(ModuleLoadingTest, MissingModelLibraryIsAWarningEachLoad) {
  tree_.AddModuleDirectory(Root::kHome, "mod", ModuleFiles("module"));
  const std::string warning =
      "WARNING: Exception 'Failed to load granny2.dll' loading granny2.  Model skeletons will "
      "be unavailable.\n";
  Load("mod", kLoadFlagRequireModuleIfo, kModuleFormDirectoryFirst);
  Load("mod", kLoadFlagRequireModuleIfo, kModuleFormDirectoryFirst);
  EXPECT_EQ(log_.lines, (std::vector<std::string>{warning, warning}));
  EXPECT_EQ(Find("where", kTxt), "module");
}

}  // namespace
}  // namespace restest

namespace restest {
namespace {

// A load that reuses the previous load's listings sees the module and the
// directories beside it as they were listed then; a hak it adds is mounted
// all the same, and a load without the request lists everything anew.
TEST_F(ModuleLoadingTest, ReusedListingsKeepWhatThePreviousLoadListed) {
  tree_.AddModuleDirectory(Root::kHome, "mod", ModuleFiles("module"));
  tree_.AddOverrideFiles(Root::kHome, {TextFile("y.utc", "override")});
  // This load lists the module and the override but skips the haks. Its listings are the ones that
  // the second load reuses.
  Load("mod", kFirstLoadFlags, kModuleFormDirectoryFirst);
  EXPECT_EQ(Find("where", kTxt), "module");

  // Adds x.utc to the module directory that is already there; where.txt and module.ifo stay in
  // place. The file is on disk from here on, so a miss in the second load can only come from the
  // old listing.
  tree_.AddModuleDirectory(Root::kHome, "mod", {TextFile("x.utc", "added to the module")});
  tree_.AddOverrideFiles(Root::kHome, {TextFile("z.utc", "added to override")});
  tree_.AddHak(Root::kHome, "hak", {TextFile("h.utc", "hak")});
  ModuleLoadParams reuse;
  reuse.flags = kSecondLoadFlags;
  reuse.form = kModuleFormDirectoryFirst;
  // With this set, x and z stay invisible although both files now exist. The hak was not part of
  // the first load and is still found.
  reuse.reuse_directory_listings = true;
  Load("mod", &reuse, {"hak"});
  EXPECT_EQ(Find("where", kTxt), "module");
  EXPECT_EQ(Find("y", kUtc), "override");
  EXPECT_EQ(Find("x", kUtc), "");
  EXPECT_EQ(Find("z", kUtc), "");
  EXPECT_EQ(Find("h", kUtc), "hak");

  Load("mod", kSecondLoadFlags, kModuleFormDirectoryFirst, {"hak"});
  EXPECT_EQ(Find("x", kUtc), "added to the module");
  EXPECT_EQ(Find("z", kUtc), "added to override");
  EXPECT_EQ(log_.lines, std::vector<std::string>{});
}

// Listings the caller made stand for the directories they list: the module
// is mounted as listed, the listing it used is taken, and a listing of a
// directory the load never mounts is left with the caller.
TEST_F(ModuleLoadingTest, CallersListingsStandForTheDirectoriesTheyList) {
  tree_.AddModuleDirectory(Root::kHome, "mod", ModuleFiles("module"));
  const std::string module_directory =
      platform::JoinPath(platform::JoinPath(tree_.home(), "Modules"), "mod");
  const std::string elsewhere = tree_.install() + "/elsewhere";
  // The position matters: the next line fills listings[1], the module's entry. The first entry
  // names a directory that the load does not mount, to show that unused listings are not taken.
  std::vector<platform::DirectoryListing> listings = {{elsewhere, {}}, {module_directory, {}}};
  // Taken before x.utc is added, so the listing has where.txt and module.ifo but not x. An
  // assertion is used because a failed listing would leave the entries empty and make the later
  // checks meaningless.
  ASSERT_TRUE(platform::ListDirectory(module_directory + "/*.*", &listings[1].entries));
  tree_.AddModuleDirectory(Root::kHome, "mod", {TextFile("x.utc", "added after the listing")});

  ModuleLoadParams bare;
  bare.flags = kFirstLoadFlags;
  bare.form = kModuleFormDirectoryFirst;
  bare.directory_listings = &listings;
  Load("mod", &bare);
  EXPECT_EQ(Find("where", kTxt), "module");
  EXPECT_EQ(Find("x", kUtc), "");
  // The load removes the listing it used from the caller's vector, so the vector shrinks from two
  // entries to one. After this, listings[1] no longer exists.
  ASSERT_EQ(listings.size(), 1u);
  EXPECT_EQ(listings[0].directory, elsewhere);

  ModuleLoadParams full;
  full.flags = kSecondLoadFlags;
  full.form = kModuleFormDirectoryFirst;
  // The caller passes no listings this time. That x is still missing shows that the listing taken
  // by the first load is kept and serves the next one as well. Only the plain load after it reads
  // the directory again and finds the file.
  full.reuse_directory_listings = true;
  Load("mod", &full);
  EXPECT_EQ(Find("x", kUtc), "");
  Load("mod", kSecondLoadFlags, kModuleFormDirectoryFirst);
  EXPECT_EQ(Find("x", kUtc), "added after the listing");
  EXPECT_EQ(log_.lines, std::vector<std::string>{});
}

}  // namespace
}  // namespace restest

}  // namespace kestrane
