// The run's totals from the areas' records: which -template options matched
// nothing and which -excludefield labels no used template has.
#include "app/run_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrane {

namespace {

RunRecord RunWithMatches(const std::vector<std::pair<std::string, ResType>>& matched,
                         const std::vector<std::string>& labels) {
  RunRecord run;
  run.areas.resize(2);
  AreaRecord& first = run.areas[0];
  AreaRecord& second = run.areas[1];
  for (std::size_t i = 0; i < matched.size(); ++i) {
    (i % 2 == 0 ? first : second).matched_templates.push_back(matched[i]);
  }
  second.labels_like_excluded = labels;
  return run;
}

TEST(RunSummary, NamesTheTemplateOptionsThatMatchedNoInstance) {
  constexpr ResType kUtc = 2027;
  constexpr ResType kUtp = 2044;
  // A template name may hold a dot of its own.
  const RunRecord run =
      RunWithMatches({{"guard01", kUtc}, {"ptp_chest", kUtp}, {"lamp.v2", kUtp}}, {});
  struct Case {
    const char* option;
    bool matched;
  };
  const Case cases[] = {
      {"guard01", true},     {"GUARD01", true},      {"guard01.utc", true}, {"guard01.utp", false},
      {"guard1", false},     {"ptp_*", true},        {"ptp_*.utc", false},  {"*", true},
      {"g?ard01", true},     {"door_*", false},      {"guard01.", false},   {"LAMP.V2", true},
      {"lamp.v2.utp", true}, {"lamp.v2.utc", false}, {"lamp", false},       {"lamp.*", true},
  };
  for (const Case& c : cases) {
    RunSettings settings;
    settings.template_names = {c.option};
    const RunTotals totals = TotalRun(settings, run, false);
    EXPECT_EQ(totals.unmatched_templates.empty(), c.matched) << c.option;
  }
  // Each unmatched option once, as given.
  RunSettings settings;
  settings.template_names = {"Typo01", "typo01", "guard01", "typo01.utc"};
  EXPECT_EQ(TotalRun(settings, run, false).unmatched_templates,
            (std::vector<std::string>{"Typo01", "typo01.utc"}));
}

// Thousands of templates met in many areas, most of them in several and
// under two types: the options that matched nothing come out in their
// order, each once.
TEST(RunSummary, ManyTemplatesOverManyAreasLeaveExactlyTheUnmatchedOptions) {
  constexpr ResType kUtc = 2027;
  constexpr ResType kUtp = 2044;
  RunRecord run;
  run.areas.resize(50);
  for (int i = 0; i < 2000; i += 2) {
    const std::string name = "tmpl_" + std::to_string(i);
    for (int area = i % 7; area < 50; area += 9)
      run.areas[static_cast<std::size_t>(area)].matched_templates.push_back(
          {name, i % 4 == 0 ? kUtc : kUtp});
  }
  RunSettings settings;
  std::vector<std::string> expected;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "tmpl_" + std::to_string(i);
    const std::string typed = name + (i % 3 == 0 ? ".utc" : ".UTP");
    settings.template_names.push_back(i % 5 == 0 ? typed : name);
    const bool matched = i < 2000 && i % 2 == 0 && (i % 5 != 0 || (i % 4 == 0) == (i % 3 == 0));
    if (!matched) expected.push_back(settings.template_names.back());
  }
  EXPECT_EQ(TotalRun(settings, run, false).unmatched_templates, expected);
}

// A run gathers the matched templates as its areas end; an area whose
// refresh failed is not gathered, and the records still count in full.
TEST(RunSummary, MatchesGatheredAsAreasEndStandOnlyForAllTheRecords) {
  constexpr ResType kUtc = 2027;
  constexpr ResType kUtp = 2044;
  RunRecord run = RunWithMatches({{"guard01", kUtc}, {"ptp_chest", kUtp}}, {});
  RunSettings settings;
  settings.template_names = {"guard01", "ptp_chest.utp", "nothing"};
  const std::vector<std::string> expected = {"nothing"};
  EXPECT_EQ(TotalRun(settings, run, false).unmatched_templates, expected);
  run.matched_templates.Add(run.areas[0]);
  EXPECT_EQ(TotalRun(settings, run, false).unmatched_templates, expected);
  run.matched_templates.Add(run.areas[1]);
  EXPECT_EQ(TotalRun(settings, run, false).unmatched_templates, expected);
}

TEST(RunSummary, ExcludedLabelsNoTemplateHasGetACaseHint) {
  const RunRecord run = RunWithMatches({}, {"Tag", "LocName", "TAG"});
  RunSettings settings;
  settings.excluded_fields = {"Tag", "tag", "locname", "Nothing", "tag"};
  const RunTotals totals = TotalRun(settings, run, false);
  ASSERT_EQ(totals.unused_excluded_labels.size(), 3u);
  EXPECT_EQ(totals.unused_excluded_labels[0].label, "tag");
  EXPECT_EQ(totals.unused_excluded_labels[0].similar_labels,
            (std::vector<std::string>{"TAG", "Tag"}));
  EXPECT_EQ(totals.unused_excluded_labels[1].label, "locname");
  EXPECT_EQ(totals.unused_excluded_labels[1].similar_labels, std::vector<std::string>{"LocName"});
  EXPECT_EQ(totals.unused_excluded_labels[2].label, "Nothing");
  EXPECT_TRUE(totals.unused_excluded_labels[2].similar_labels.empty());
  const std::string text = FormatSummary(settings, totals, run);
  EXPECT_NE(text.find("tag (labels are case-sensitive: did you mean TAG, Tag?)"), std::string::npos)
      << text;
}

}  // namespace

}  // namespace kestrane
