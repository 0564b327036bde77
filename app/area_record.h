// What the refresh of one area did, kept for the run's summary and report.
// An area fills its own record, so records can be made apart and read in
// area order afterwards.
#ifndef KESTRANE_APP_AREA_RECORD_H_
#define KESTRANE_APP_AREA_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/res_ref.h"
#include "gff/gff_writer.h"
#include "platform/directory.h"

namespace kestrane {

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
  FieldChange() = default;
  FieldChange(FieldChange&&) = default;
  // The values' arena goes last, whatever the order of assignments.
  FieldChange& operator=(FieldChange&&) = delete;

  // The arena of the values' copies, which ends after them.
  std::shared_ptr<GffArena> values;
  bool has_old = false;
  bool has_new = false;
  GffFieldNode old_value;
  GffFieldNode new_value;
  // For Struct and List fields: the entries (fields, elements) that differ.
  std::size_t changed_entries = 0;
};

struct InstanceRecord {
  const ObjectTypeRow* row = nullptr;
  std::uint32_t index = 0;      // element number in its list
  std::string template_resref;  // as the messages show it (lower case)
  bool has_tag = false;
  std::string tag;
  bool has_position = false;
  float position[3] = {};
  InstanceOutcome outcome = InstanceOutcome::kRefreshed;
  std::string error;            // the warning's exception text, for skipped instances
  std::string template_source;  // where the template was found, when it was
  std::vector<FieldChange> changes;
};

// A template whose own "TemplateResRef" is not the name it was found
// under: every instance refreshed from it takes on the other name.
struct RenamedTemplate {
  std::string name;        // the name it was found under (lower case)
  std::string own_resref;  // its own "TemplateResRef" (lower case)
  std::size_t instances = 0;
};

struct AreaRecord {
  std::string resref;  // the area's name in the module's area list, as stored
  std::string name;
  std::string tag;
  std::string git_path;
  // The .git's identity just before it was read: areas of the list that
  // lead to one file are told apart by it.
  std::optional<platform::FileIdentity> git_file;
  AreaOutcome outcome = AreaOutcome::kFailed;
  std::string reason;  // why it was not saved, or the error that ended it
  // Not saved although the run set out to save it (a failed write, an
  // archived module); a dry run or an unchanged area is no failure.
  bool save_failed = false;
  std::string backup_path;  // where the old file was kept, when it was
  // With -writearchive: the new .git waits to be written into the module
  // archive at the end of the run (its outcome says rewritten until then).
  bool into_archive = false;
  // The .git came out of an archive: no run can save it.
  bool in_archive = false;
  // True when a refreshed instance got a different value for a copied field
  // (known only when changes are compared).
  bool changed = false;
  std::size_t instance_counts[kInstanceOutcomeCount] = {};
  std::size_t changed_instances = 0;
  // Template names (lower case) with the template type of the kind they
  // matched an instance of here, each pair once.
  std::vector<std::pair<std::string, ResType>> matched_templates;
  // Labels of the templates loaded here that equal an excluded label,
  // ignoring letter case (each once).
  std::vector<std::string> labels_like_excluded;
  std::vector<RenamedTemplate> renamed_templates;
  // The template (name.extension) of each instance whose template was not
  // found, one entry an instance.
  std::vector<std::string> templates_not_found;
  // For each instance refreshed from a template with position or identity
  // labels that were copied: "<name>.<extension>: <labels>".
  std::vector<std::string> placement_copies;
  // Where the changed values that |instances| keep are copied to, since
  // they outlive the area's tree.
  std::shared_ptr<GffArena> change_values;
  // Filled only when instances are recorded.
  std::vector<InstanceRecord> instances;
  // The table that names the labels of the instances' changed fields.
  std::shared_ptr<const GffLabelTable> labels;
  // Every warning written while the area was processed, as logged.
  std::vector<std::string> warnings;
};

}  // namespace kestrane

#endif  // KESTRANE_APP_AREA_RECORD_H_
