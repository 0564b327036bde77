// The run's totals, worked out from the areas' records, and the summary that
// every run past the command line writes to standard error.
#ifndef KESTRANE_APP_RUN_SUMMARY_H_
#define KESTRANE_APP_RUN_SUMMARY_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/run_record.h"

namespace kestrane {

// An -excludefield label that no template used in the run has, with the
// labels of used templates that differ from it only in letter case.
struct UnusedExcludedLabel {
  std::string label;
  std::vector<std::string> similar_labels;
};

struct RunTotals {
  std::size_t areas_processed = 0;
  std::size_t areas_rewritten = 0;
  std::size_t areas_unchanged = 0;
  std::size_t areas_not_saved = 0;
  std::size_t areas_failed = 0;
  std::size_t areas_changed = 0;
  // Reasons why areas were not saved, in order of first appearance.
  std::vector<std::pair<std::string, std::size_t>> not_saved_reasons;
  std::size_t instances[kInstanceOutcomeCount] = {};
  std::size_t instances_changed = 0;
  // Changes are known only when the run compared them.
  bool changes_compared = false;
  // -template names that matched no instance, as given.
  std::vector<std::string> unmatched_templates;
  std::vector<UnusedExcludedLabel> unused_excluded_labels;
  // Over all areas, in order of first appearance.
  std::vector<RenamedTemplate> renamed_templates;
};

RunTotals TotalRun(const RunSettings& settings, const RunRecord& run, bool changes_compared);

// The summary's lines, each ending with a newline.
std::string FormatSummary(const RunSettings& settings, const RunTotals& totals,
                          const RunRecord& run);

// Short names of the outcomes, as the summary and the report spell them.
const char* AreaOutcomeName(AreaOutcome outcome);
const char* InstanceOutcomeName(InstanceOutcome outcome);

}  // namespace kestrane

#endif  // KESTRANE_APP_RUN_SUMMARY_H_
