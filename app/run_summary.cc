#include "app/run_summary.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "app/excluded_fields.h"
#include "app/display_path.h"
#include "app/run_checks.h"
#include "platform/ascii.h"

namespace kestrane {

namespace {

// Keeps the reasons in the order they first occur, which is the order the summary prints them in.
// Reasons are told apart by exact text.
void CountReason(const std::string& reason,
                 std::vector<std::pair<std::string, std::size_t>>* reasons) {
  for (auto& [known, count] : *reasons) {
    if (known == reason) {
      ++count;
      return;
    }
  }
  reasons->emplace_back(reason, 1);
}

void TotalArea(const AreaRecord& area, RunTotals* totals) {
  ++totals->areas_processed;
  switch (area.outcome) {
    case AreaOutcome::kRewritten:
      ++totals->areas_rewritten;
      break;
    case AreaOutcome::kUnchanged:
      ++totals->areas_unchanged;
      break;
    case AreaOutcome::kNotSaved:
      ++totals->areas_not_saved;
      // Only unsaved areas have their reason counted, so the counts in the brackets of the summary
      // add up to areas_not_saved.
      CountReason(area.reason, &totals->not_saved_reasons);
      break;
    case AreaOutcome::kFailed:
      ++totals->areas_failed;
      break;
  }
  if (area.changed) ++totals->areas_changed;
  // Instance counts are added whatever became of the area, so those of failed or unsaved areas are
  // included.
  for (int i = 0; i < kInstanceOutcomeCount; ++i) totals->instances[i] += area.instance_counts[i];
  totals->instances_changed += area.changed_instances;
}

// The first names of a list that may be thousands long, then how many
// more there are (the report has them all).
constexpr std::size_t kNamesShown = 20;

std::string Join(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) {
    if (!text.empty()) text += ", ";
    text += names[i];
  }
  if (names.size() > kNamesShown)
    text += " and " + std::to_string(names.size() - kNamesShown) + " more";
  return text;
}

// Hak packs and talk tables the load could not find, from its warnings.
std::vector<std::string> MissingLoadFiles(const std::vector<std::string>& warnings) {
  std::vector<std::string> missing;
  for (const std::string& line : warnings) {
    static constexpr char kHak[] = "WARNING: Failed to load HAK file '";
    if (line.rfind(kHak, 0) == 0) {
      const std::size_t start = sizeof(kHak) - 1;
      missing.push_back("hak " + line.substr(start, line.find('\'', start) - start));
    } else if (line.find("loading alternate TLK.") != std::string::npos) {
      missing.push_back("the module's talk table");
    } else if (line.find("loading base TLK.") != std::string::npos) {
      missing.push_back("the game's dialog.tlk");
    }
  }
  return missing;
}

// Areas written anew although nothing in them changed.
std::size_t RewrittenWithoutChange(const RunRecord& run) {
  std::size_t count = 0;
  for (const AreaRecord& area : run.areas)
    count += area.outcome == AreaOutcome::kRewritten && !area.changed;
  return count;
}

// The texts that |list| of the areas' records holds, each once with how
// often it occurs, the most frequent first (ties in the order met).
std::vector<std::pair<std::string, std::size_t>> MostFrequentFirst(
    const RunRecord& run, std::vector<std::string> AreaRecord::*list) {
  std::unordered_map<std::string, std::size_t> counts;
  std::vector<std::pair<std::string, std::size_t>> order;
  for (const AreaRecord& area : run.areas) {
    for (const std::string& text : area.*list) {
      auto [at, added] = counts.emplace(text, order.size());
      if (added) order.emplace_back(text, 0);
      ++order[at->second].second;
    }
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return order;
}

// "name.ext (count)" of the templates not found, most instances first.
std::vector<std::string> TemplatesNotFound(const RunRecord& run) {
  const auto order = MostFrequentFirst(run, &AreaRecord::templates_not_found);
  std::vector<std::string> shown;
  for (const auto& [name, count] : order)
    shown.push_back(name + " (" + std::to_string(count) + ")");
  return shown;
}

bool AnyInArchive(const RunRecord& run) {
  for (const AreaRecord& area : run.areas)
    if (area.in_archive) return true;
  return false;
}

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Which areas a stopped run saved, so that a builder knows what changed.
std::string FormatInterrupted(const RunRecord& run) {
  std::vector<std::string> saved;
  for (const AreaRecord& area : run.areas)
    if (area.outcome == AreaOutcome::kRewritten) saved.push_back(area.resref);
  std::string line = "  interrupted by " + run.interrupted_by + ": " +
                     Plural(saved.size(), "area was", "areas were") + " saved";
  if (!saved.empty()) line += " (" + Join(saved) + ")";
  return line + ", the others are unchanged\n";
}

// One line per template whose position or identity labels were copied,
// with its instance count, most instances first (top 20).
std::string FormatPlacementCopies(const RunRecord& run) {
  const auto order = MostFrequentFirst(run, &AreaRecord::placement_copies);
  std::string text;
  for (std::size_t i = 0; i < order.size() && i < kNamesShown; ++i) {
    const std::size_t colon = order[i].first.find(": ");
    text += "  template " + order[i].first.substr(0, colon) +
            " holds position or identity fields (" + order[i].first.substr(colon + 2) +
            "): " + Plural(order[i].second, "instance", "instances") +
            " took them, all alike (-excludefield keeps each instance's own)\n";
  }
  return text;
}

// Two unsaved areas with the same reason R out of five can give "areas: 5 processed, 2 rewritten,
// 1 unchanged, 2 not saved (2 R), 0 failed", followed by "; 3 with changes" if changes were
// compared.
std::string FormatAreas(const RunTotals& totals) {
  std::string line = "  areas: " + std::to_string(totals.areas_processed) + " processed, " +
                     std::to_string(totals.areas_rewritten) + " rewritten, " +
                     std::to_string(totals.areas_unchanged) + " unchanged, " +
                     std::to_string(totals.areas_not_saved) + " not saved";
  if (!totals.not_saved_reasons.empty()) {
    line += " (";
    for (std::size_t i = 0; i < totals.not_saved_reasons.size(); ++i) {
      if (i > 0) line += ", ";
      line += std::to_string(totals.not_saved_reasons[i].second) + " " +
              totals.not_saved_reasons[i].first;
    }
    line += ")";
  }
  line += ", " + std::to_string(totals.areas_failed) + " failed";
  if (totals.changes_compared) {
    line += "; " + std::to_string(totals.areas_changed) + " with changes";
  }
  return line + "\n";
}

// With 10 refreshed, 4 of them changed, 2 not found and 1 failed copy, this gives "instances: 10
// refreshed (4 changed), 3 skipped (2 template not found, 1 copy failed)".
std::string FormatInstances(const RunTotals& totals) {
  const std::size_t refreshed = totals.instances[static_cast<int>(InstanceOutcome::kRefreshed)];
  std::size_t skipped = 0;
  // As in the report, the skipped outcomes are taken to be those from 1 upwards.
  for (int i = 1; i < kInstanceOutcomeCount; ++i) skipped += totals.instances[i];
  std::string line = "  instances: " + std::to_string(refreshed) + " refreshed";
  if (totals.changes_compared)
    line += " (" + std::to_string(totals.instances_changed) + " changed)";
  line += ", " + std::to_string(skipped) + " skipped";
  if (skipped > 0) {
    line += " (";
    bool first = true;
    for (int i = 1; i < kInstanceOutcomeCount; ++i) {
      if (totals.instances[i] == 0) continue;
      if (!first) line += ", ";
      // A separate flag is needed because outcomes with no instances are passed over, so index 1
      // may not be the first one printed.
      first = false;
      line += std::to_string(totals.instances[i]) + " " +
              InstanceOutcomeName(static_cast<InstanceOutcome>(i));
    }
    line += ")";
  }
  return line + "\n";
}

std::string FormatUnusedLabels(const RunTotals& totals) {
  std::string line = "  -excludefield labels that no used template has:";
  for (std::size_t i = 0; i < totals.unused_excluded_labels.size(); ++i) {
    const UnusedExcludedLabel& unused = totals.unused_excluded_labels[i];
    line += (i > 0 ? ", " : " ") + unused.label;
    if (!unused.similar_labels.empty()) {
      line += " (labels are case-sensitive: did you mean " + Join(unused.similar_labels) + "?)";
    }
  }
  return line + "\n";
}

std::string FormatRenamed(const RenamedTemplate& renamed) {
  // Both wordings given to Plural carry the verb and a trailing space, so the template's own name
  // can follow directly.
  return "  template " + renamed.name + " names itself " + renamed.own_resref +
         " in its TemplateResRef: " +
         Plural(renamed.instances, "instance refreshed from it now names ",
                "instances refreshed from it now name ") +
         renamed.own_resref + ", a template that does not exist under that name" +
         " (-excludefield TemplateResRef keeps the instances' names)\n";
}

std::string FormatArchive(const RunRecord& run) {
  switch (run.archive_outcome) {
    case ArchiveOutcome::kRewritten:
      return "  module archive rewritten: " + run.archive_path + "\n";
    case ArchiveOutcome::kRelaid:
      return "  module archive rewritten: " + run.archive_path +
             " (its resources lay otherwise, with gaps or out of order; they are now laid out "
             "in key order)\n";
    case ArchiveOutcome::kUntouched:
      return "  module archive left as it was: " + run.archive_path + " (" + run.archive_reason +
             ")\n";
    case ArchiveOutcome::kFailed:
      break;
  }
  return "  module archive not rewritten, the old one stays: " + run.archive_path + " (" +
         run.archive_reason + ")\n";
}

}  // namespace

const char* AreaOutcomeName(AreaOutcome outcome) {
  switch (outcome) {
    case AreaOutcome::kRewritten:
      return "rewritten";
    case AreaOutcome::kUnchanged:
      return "unchanged";
    case AreaOutcome::kNotSaved:
      return "not saved";
    case AreaOutcome::kFailed:
      break;
  }
  // Placed after the switch, so a value outside the enumeration also gets a name and not a missing
  // return.
  return "failed";
}

const char* InstanceOutcomeName(InstanceOutcome outcome) {
  switch (outcome) {
    case InstanceOutcome::kRefreshed:
      return "refreshed";
    case InstanceOutcome::kSkippedLocating:
      return "template not found";
    case InstanceOutcome::kSkippedLoading:
      return "template not loaded";
    case InstanceOutcome::kSkippedRefreshing:
      break;
  }
  return "copy failed";
}

RunTotals TotalRun(const RunSettings& settings, const RunRecord& run, bool changes_compared) {
  RunTotals totals;
  totals.changes_compared = changes_compared;
  // A run gathers them as its areas end; records filled otherwise are
  // gathered here.
  MatchedTemplates gathered;
  const bool all_gathered = run.matched_templates.areas() == run.areas.size();
  const MatchedTemplates& matched = all_gathered ? run.matched_templates : gathered;
  std::unordered_set<std::string> labels;
  std::unordered_map<std::string, std::size_t> renamed;
  for (const AreaRecord& area : run.areas) {
    TotalArea(area, &totals);
    if (!all_gathered) gathered.Add(area);
    labels.insert(area.labels_like_excluded.begin(), area.labels_like_excluded.end());
    for (const RenamedTemplate& entry : area.renamed_templates) {
      auto [at, added] =
          renamed.emplace(entry.name + '\0' + entry.own_resref, totals.renamed_templates.size());
      if (added) {
        totals.renamed_templates.push_back(entry);
      } else {
        totals.renamed_templates[at->second].instances += entry.instances;
      }
    }
  }

  std::unordered_set<std::string> reported;
  for (const std::string& name : settings.template_names) {
    if (!matched.MatchedAny(name) && reported.insert(AsciiLowerCase(name)).second) {
      totals.unmatched_templates.push_back(name);
    }
  }
  std::unordered_set<std::string> excluded_reported;
  for (const std::string& given : settings.excluded_fields) {
    const std::string label = ExcludedFields::LabelOf(given);
    if (labels.count(label) != 0 || !excluded_reported.insert(label).second) continue;
    UnusedExcludedLabel unused{label, {}};
    for (const std::string& known : labels) {
      if (AsciiEqualsIgnoreCase(known, label)) unused.similar_labels.push_back(known);
    }
    std::sort(unused.similar_labels.begin(), unused.similar_labels.end());
    totals.unused_excluded_labels.push_back(std::move(unused));
  }
  return totals;
}

std::string FormatSummary(const RunSettings& settings, const RunTotals& totals,
                          const RunRecord& run) {
  std::string text = "Kestrane summary:\n";
  text += FormatAreas(totals);
  text += FormatInstances(totals);
  const std::vector<std::string> missing = MissingLoadFiles(run.warnings);
  if (!missing.empty()) text += "  not found when the module was loaded: " + Join(missing) + "\n";
  if (!run.left_aside.empty()) {
    std::vector<std::string> shown;
    for (const std::string& path : run.left_aside) shown.push_back(DisplayPath(path));
    text += "  left aside for a JSON file of the same resource: " + Join(shown) + "\n";
  }
  // A run that ended before its areas knows nothing about templates.
  const bool areas_read = !run.areas.empty() || run.error.empty();
  if (areas_read && !totals.unmatched_templates.empty()) {
    text += "  templates that matched no instance: " + Join(totals.unmatched_templates) + "\n";
  }
  if (const std::vector<std::string> not_found = TemplatesNotFound(run); !not_found.empty()) {
    text += "  templates not found (instances): " + Join(not_found) + "\n";
  }
  if (areas_read && !totals.unused_excluded_labels.empty()) text += FormatUnusedLabels(totals);
  if (areas_read) {
    for (std::size_t i = 0; i < totals.renamed_templates.size() && i < kNamesShown; ++i)
      text += FormatRenamed(totals.renamed_templates[i]);
  }
  if (areas_read) text += GameLayoutHint(settings);
  text += FormatPlacementCopies(run);
  if (!run.error.empty()) text += "  the run ended early: " + run.error + "\n";
  if (!run.interrupted_by.empty()) text += FormatInterrupted(run);
  if (!run.archive_path.empty()) text += FormatArchive(run);
  if (const std::size_t same = RewrittenWithoutChange(run);
      totals.changes_compared && !settings.only_changed && same > 0) {
    text += "  " + Plural(same, "area was", "areas were") +
            " rewritten without a change: -onlychanged leaves such areas untouched\n";
  }
  if (settings.dry_run && !settings.write_archive && AnyInArchive(run)) {
    text +=
        "  the module lies inside an archive: a real run would save nothing (-writearchive "
        "writes the areas into it)\n";
  }
  if (settings.dry_run) text += "  dry run: no file was written\n";
  char seconds[32];
  std::snprintf(seconds, sizeof(seconds), "%.2f", run.seconds);
  text += std::string("  time: ") + seconds + " s\n";
  return text;
}

}  // namespace kestrane
