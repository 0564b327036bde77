#include "app/run_summary.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "platform/ascii.h"

namespace {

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
  ++totals->AreasProcessed;
  switch (area.Outcome) {
    case AreaOutcome::kRewritten:
      ++totals->AreasRewritten;
      break;
    case AreaOutcome::kUnchanged:
      ++totals->AreasUnchanged;
      break;
    case AreaOutcome::kNotSaved:
      ++totals->AreasNotSaved;
      CountReason(area.Reason, &totals->NotSavedReasons);
      break;
    case AreaOutcome::kFailed:
      ++totals->AreasFailed;
      break;
  }
  if (area.Changed) ++totals->AreasChanged;
  for (int i = 0; i < kInstanceOutcomeCount; ++i) totals->Instances[i] += area.InstanceCounts[i];
  totals->InstancesChanged += area.ChangedInstances;
}

std::string Join(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string FormatAreas(const RunTotals& totals) {
  std::string line = "  areas: " + std::to_string(totals.AreasProcessed) + " processed, " +
                     std::to_string(totals.AreasRewritten) + " rewritten, " +
                     std::to_string(totals.AreasUnchanged) + " unchanged, " +
                     std::to_string(totals.AreasNotSaved) + " not saved";
  if (!totals.NotSavedReasons.empty()) {
    line += " (";
    for (std::size_t i = 0; i < totals.NotSavedReasons.size(); ++i) {
      if (i > 0) line += ", ";
      line +=
          std::to_string(totals.NotSavedReasons[i].second) + " " + totals.NotSavedReasons[i].first;
    }
    line += ")";
  }
  line += ", " + std::to_string(totals.AreasFailed) + " failed";
  if (totals.ChangesCompared) {
    line += "; " + std::to_string(totals.AreasChanged) + " with changes";
  }
  return line + "\n";
}

std::string FormatInstances(const RunTotals& totals) {
  const std::size_t refreshed = totals.Instances[static_cast<int>(InstanceOutcome::kRefreshed)];
  std::size_t skipped = 0;
  for (int i = 1; i < kInstanceOutcomeCount; ++i) skipped += totals.Instances[i];
  std::string line = "  instances: " + std::to_string(refreshed) + " refreshed";
  if (totals.ChangesCompared) line += " (" + std::to_string(totals.InstancesChanged) + " changed)";
  line += ", " + std::to_string(skipped) + " skipped";
  if (skipped > 0) {
    line += " (";
    bool first = true;
    for (int i = 1; i < kInstanceOutcomeCount; ++i) {
      if (totals.Instances[i] == 0) continue;
      if (!first) line += ", ";
      first = false;
      line += std::to_string(totals.Instances[i]) + " " +
              InstanceOutcomeName(static_cast<InstanceOutcome>(i));
    }
    line += ")";
  }
  return line + "\n";
}

std::string FormatUnusedLabels(const RunTotals& totals) {
  std::string line = "  -excludefield labels that no used template has:";
  for (std::size_t i = 0; i < totals.UnusedExcludedLabels.size(); ++i) {
    const UnusedExcludedLabel& unused = totals.UnusedExcludedLabels[i];
    line += (i > 0 ? ", " : " ") + unused.Label;
    if (!unused.SimilarLabels.empty()) {
      line += " (labels are case-sensitive: did you mean " + Join(unused.SimilarLabels) + "?)";
    }
  }
  return line + "\n";
}

std::string FormatRenamed(const RenamedTemplate& renamed) {
  return "  template " + renamed.Name + " names itself " + renamed.OwnResRef +
         " in its TemplateResRef: " +
         Plural(renamed.Instances, "instance refreshed from it now names ",
                "instances refreshed from it now name ") +
         renamed.OwnResRef + ", a template that does not exist under that name" +
         " (-excludefield TemplateResRef keeps the instances' names)\n";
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
  totals.ChangesCompared = changes_compared;
  std::unordered_set<std::string> matched;
  std::unordered_set<std::string> labels;
  std::unordered_map<std::string, std::size_t> renamed;
  for (const AreaRecord& area : run.Areas) {
    TotalArea(area, &totals);
    matched.insert(area.MatchedTemplates.begin(), area.MatchedTemplates.end());
    labels.insert(area.LabelsLikeExcluded.begin(), area.LabelsLikeExcluded.end());
    for (const RenamedTemplate& entry : area.RenamedTemplates) {
      auto [at, added] =
          renamed.emplace(entry.Name + '\0' + entry.OwnResRef, totals.RenamedTemplates.size());
      if (added) {
        totals.RenamedTemplates.push_back(entry);
      } else {
        totals.RenamedTemplates[at->second].Instances += entry.Instances;
      }
    }
  }

  std::unordered_set<std::string> reported;
  for (const std::string& name : settings.TemplateNames) {
    if (matched.count(AsciiLowerCase(name)) == 0 && reported.insert(AsciiLowerCase(name)).second) {
      totals.UnmatchedTemplates.push_back(name);
    }
  }
  std::unordered_set<std::string> excluded_reported;
  for (const std::string& label : settings.ExcludedFields) {
    if (labels.count(label) != 0 || !excluded_reported.insert(label).second) continue;
    UnusedExcludedLabel unused{label, {}};
    for (const std::string& known : labels) {
      if (AsciiEqualsIgnoreCase(known, label)) unused.SimilarLabels.push_back(known);
    }
    std::sort(unused.SimilarLabels.begin(), unused.SimilarLabels.end());
    totals.UnusedExcludedLabels.push_back(std::move(unused));
  }
  return totals;
}

std::string FormatSummary(const RunSettings& settings, const RunTotals& totals,
                          const RunRecord& run) {
  std::string text = "Kestrane summary:\n";
  text += FormatAreas(totals);
  text += FormatInstances(totals);
  if (!totals.UnmatchedTemplates.empty()) {
    text += "  templates that matched no instance: " + Join(totals.UnmatchedTemplates) + "\n";
  }
  if (!totals.UnusedExcludedLabels.empty()) text += FormatUnusedLabels(totals);
  for (const RenamedTemplate& renamed : totals.RenamedTemplates) text += FormatRenamed(renamed);
  if (!run.Error.empty()) text += "  the run ended early: " + run.Error + "\n";
  if (settings.DryRun) text += "  dry run: no file was written\n";
  char seconds[32];
  std::snprintf(seconds, sizeof(seconds), "%.2f", run.Seconds);
  text += std::string("  time: ") + seconds + " s\n";
  return text;
}
