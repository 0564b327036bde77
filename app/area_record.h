// What the refresh of one area did, kept for the run's summary and report.
// An area fills its own record, so records can be made apart and read in
// area order afterwards.
#ifndef KESTRANE_APP_AREA_RECORD_H_
#define KESTRANE_APP_AREA_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gff/gff_writer.h"

struct ObjectTypeRow;

enum class AreaOutcome {
  kFailed,     // an error ended the area (and the run)
  kRewritten,  // the new .git replaced the old one
  kUnchanged,  // nothing changed, the file was left as it was
  kNotSaved,   // refreshed but not written; the reason says why
};

enum class InstanceOutcome {
  kRefreshed,
  kSkippedLocating,   // the template was not found
  kSkippedLoading,    // the template could not be read
  kSkippedRefreshing  // the copy failed
};
inline constexpr int kInstanceOutcomeCount = 4;

// One copied field whose value differs. The old field is absent when the
// instance gains a label it did not have (a repeated label, say); the new
// one when it loses one. Fields share their children with the trees.
struct FieldChange {
  bool HasOld = false;
  bool HasNew = false;
  GffFieldNode Old;
  GffFieldNode New;
  // For Struct and List fields: the entries (fields, elements) that differ.
  std::size_t ChangedEntries = 0;
};

struct InstanceRecord {
  const ObjectTypeRow* Row = nullptr;
  std::uint32_t Index = 0;     // element number in its list
  std::string TemplateResRef;  // as the messages show it (lower case)
  bool HasTag = false;
  std::string Tag;
  bool HasPosition = false;
  float Position[3] = {};
  InstanceOutcome Outcome = InstanceOutcome::kRefreshed;
  std::string Error;           // the warning's exception text, for skipped instances
  std::string TemplateSource;  // where the template was found, when it was
  std::vector<FieldChange> Changes;
};

// A template whose own "TemplateResRef" is not the name it was found
// under: every instance refreshed from it takes on the other name.
struct RenamedTemplate {
  std::string Name;       // the name it was found under (lower case)
  std::string OwnResRef;  // its own "TemplateResRef" (lower case)
  std::size_t Instances = 0;
};

struct AreaRecord {
  std::string ResRef;  // the area's name in the module's area list, as stored
  std::string Name;
  std::string Tag;
  std::string GitPath;
  AreaOutcome Outcome = AreaOutcome::kFailed;
  std::string Reason;      // why it was not saved, or the error that ended it
  std::string BackupPath;  // where the old file was kept, when it was
  // True when a refreshed instance got a different value for a copied field
  // (known only when changes are compared).
  bool Changed = false;
  std::size_t InstanceCounts[kInstanceOutcomeCount] = {};
  std::size_t ChangedInstances = 0;
  // Template names (lower case, each once) that matched an instance here.
  std::vector<std::string> MatchedTemplates;
  // Labels of the templates loaded here that equal an excluded label,
  // ignoring letter case (each once).
  std::vector<std::string> LabelsLikeExcluded;
  std::vector<RenamedTemplate> RenamedTemplates;
  // Filled only when instances are recorded.
  std::vector<InstanceRecord> Instances;
  // Every warning written while the area was processed, as logged.
  std::vector<std::string> Warnings;
};

#endif  // KESTRANE_APP_AREA_RECORD_H_
