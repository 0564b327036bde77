// The talk-table stage of a load and STRREF resolution through the base and
// the module's custom talk table, also as the GFF reader uses it.
#include "resman/talk_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gff/gff_reader.h"
#include "platform/file.h"
#include "resman/resource_manager.h"
#include "support/common/temp_dir.h"
#include "support/gff/gff_encoder.h"
#include "support/resman/game_tree.h"
#include "support/resman/manager_fixture.h"

namespace kestrane {

namespace restest {
namespace {

constexpr std::uint32_t kLoadFlags = kLoadFlagRequireModuleIfo | kLoadFlagSkipGranny;
constexpr std::uint32_t kAlternate = 0x01000000u;

class TalkTablesTest : public ManagerFixture {
 protected:
  void SetUp() override { tree_.AddModuleDirectory(Root::kHome, "mod", {ModuleIfoFile()}); }

  // (answered, text) of a lookup.
  std::pair<bool, std::string> Resolve(std::uint32_t str_ref) {
    std::string text = "untouched";
    const bool found = Manager().ResolveStrRef(str_ref, &text);
    return {found, found ? text : ""};
  }
};

TEST_F(TalkTablesTest, ResolvesThroughCustomThenBaseTable) {
  tree_.AddDialogTlk({"base0", "base1", "base2", "base3", "base4", "base5"});
  tree_.AddTalkTable(Root::kHome, "custom", {"home0", "home1"});
  tree_.AddTalkTable(Root::kInstall, "custom", {"install0", "install1"});
  Load("mod", kLoadFlags, kModuleFormDirectoryFirst, {}, "custom");
  EXPECT_TRUE(log_.lines.empty()) << log_.All();

  struct Case {
    std::uint32_t str_ref;
    bool found;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0xFFFFFFFFu, true, ""},
      {1, true, "base1"},
      {kAlternate | 1, true, "home1"},  // the home directory's table was loaded
      {kAlternate | 5, true, "base5"},  // falls back to the base under the same index
      {0xFE000001u, true, "base1"},     // bits above the index and the table bit ignored
      {6, false, ""},
      {kAlternate | 6, false, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.str_ref);
    EXPECT_EQ(Resolve(test.str_ref), std::make_pair(test.found, test.text));
  }
}

TEST_F(TalkTablesTest, WithoutTablesOnlyTheEmptyReferenceResolves) {
  platform::DeleteFile(tree_.install() + "/dialog.tlk");
  EXPECT_EQ(Resolve(0xFFFFFFFFu), std::make_pair(true, std::string()));
  EXPECT_EQ(Resolve(0), std::make_pair(false, std::string()));

  // An empty custom name and an empty installation directory load nothing
  // and say nothing. (No parameters: flags 0, so the model library is tried.)
  Manager().LoadModule("mod", "", tree_.home(), "", {}, nullptr);
  EXPECT_EQ(log_.lines, std::vector<std::string>{
                            "WARNING: Exception 'Failed to load granny2.dll' loading granny2.  "
                            "Model skeletons will be unavailable.\n"});
  EXPECT_EQ(Resolve(0), std::make_pair(false, std::string()));
}

TEST_F(TalkTablesTest, TablesThatCannotBeLoadedAreWarnings) {
  platform::DeleteFile(tree_.install() + "/dialog.tlk");
  struct Case {
    std::string custom;
    std::string alternate_text;
  };
  const std::vector<Case> cases = {
      {"absent", "Failed to open TLK file."},
      {"../escape", "Resource name has path characters (illegal)."},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.custom);
    log_.lines.clear();
    Load("mod", kLoadFlags, kModuleFormDirectoryFirst, {}, test.custom);
    EXPECT_EQ(log_.lines,
              (std::vector<std::string>{
                  "WARNING: Exception '" + test.alternate_text +
                      "' loading alternate TLK.  STRREF lookup may be unavailable.\n",
                  "WARNING: Exception 'Failed to open TLK file.' loading base TLK.  STRREF "
                  "lookup may be unavailable.\n"}));
    EXPECT_EQ(Resolve(kAlternate | 0), std::make_pair(false, std::string()));
  }
}

TEST_F(TalkTablesTest, ReloadDropsTheTables) {
  tree_.AddTalkTable(Root::kHome, "custom", {"home0"});
  Load("mod", kLoadFlags, kModuleFormDirectoryFirst, {}, "custom");
  EXPECT_EQ(Resolve(kAlternate | 0), std::make_pair(true, std::string("home0")));
  Load("mod", kLoadFlags, kModuleFormDirectoryFirst);
  EXPECT_EQ(Resolve(kAlternate | 0), std::make_pair(true, std::string("Bad Strref")));
}

// A localized string that carries only a STRREF is read through the manager.
TEST_F(TalkTablesTest, GffLocalizedStringsResolveThroughTheManager) {
  tree_.AddDialogTlk({"base0", "The Base Name"});
  tree_.AddTalkTable(Root::kHome, "custom", {"c0", "c1", "The Custom Name"});
  Load("mod", kLoadFlags, kModuleFormDirectoryFirst, {}, "custom");

  gfftest::Struct root;
  root.type = 0xFFFFFFFFu;
  root.fields.push_back(gfftest::LocString("Base", 1, {}));
  root.fields.push_back(gfftest::LocString("Custom", kAlternate | 2, {}));
  const std::string path = temp_.Join("names.gff");
  gfftest::WriteFile(path, gfftest::Encode(root));

  GffReader reader(path, &Manager());
  std::string text;
  ASSERT_TRUE(reader.GetRootStruct().GetCExoLocString("Base", &text));
  EXPECT_EQ(text, "The Base Name");
  ASSERT_TRUE(reader.GetRootStruct().GetCExoLocString("Custom", &text));
  EXPECT_EQ(text, "The Custom Name");
}

// The tables on their own: a table that fails to load leaves the one
// already held in place (a table is taken only once read completely), and
// Clear drops both.
TEST_F(TalkTablesTest, FailedLoadKeepsTheTablesHeldAndClearDropsThem) {
  tree_.AddDialogTlk({"base0", "base1"});
  tree_.AddTalkTable(Root::kInstall, "custom", {"custom0"});
  TalkTables tables(&log_);
  auto resolve = [&tables](std::uint32_t str_ref) {
    std::string text;
    return tables.ResolveStrRef(str_ref, &text) ? text : "<none>";
  };
  tables.Load("custom", tree_.home(), tree_.install());
  EXPECT_TRUE(log_.lines.empty()) << log_.All();
  EXPECT_EQ(resolve(kAlternate | 0), "custom0");
  EXPECT_EQ(resolve(1), "base1");

  platform::DeleteFile(tree_.install() + "/dialog.tlk");
  platform::DeleteFile(tree_.install() + "/tlk/custom.tlk");
  tables.Load("custom", tree_.home(), tree_.install());
  EXPECT_EQ(log_.lines.size(), 2u);
  EXPECT_EQ(resolve(kAlternate | 0), "custom0");
  EXPECT_EQ(resolve(1), "base1");

  tables.Clear();
  EXPECT_EQ(resolve(kAlternate | 0), "<none>");
  EXPECT_EQ(resolve(0xFFFFFFFFu), "");
}

}  // namespace
}  // namespace restest

}  // namespace kestrane
