// What a whole run did: the areas' records in processing order and how the
// run ended, for the summary and the report.
#ifndef KESTRANE_APP_RUN_RECORD_H_
#define KESTRANE_APP_RUN_RECORD_H_

#include <string>
#include <vector>

#include "app/area_record.h"
#include "app/matched_templates.h"

namespace kestrane {

// What became of a module archive that -writearchive was to write.
enum class ArchiveOutcome {
  kRewritten,  // the new archive took the old one's place
  kRelaid,     // the same, and its resources had been laid out otherwise
  kUntouched,  // no area was to be written into it (dry run, nothing changed)
  kFailed,     // the old archive stays; the reason says why
};

struct RunRecord {
  bool has_module_title = false;
  std::string module_title;  // "Mod_Name" of the module information
  std::vector<AreaRecord> areas;
  // What the areas' records matched, gathered as each area ended (an area
  // whose refresh failed is not among them).
  MatchedTemplates matched_templates;
  // The error that ended the run with the error line; empty when none did.
  std::string error;
  // Warnings written outside any area (loading the module, shutting down).
  std::vector<std::string> warnings;
  // A source tree's plain files that a JSON file of the same resource left
  // aside, by path.
  std::vector<std::string> left_aside;
  double seconds = 0;
  // The request that stopped the run ("SIGINT"); empty when none did.
  std::string interrupted_by;
  // With -writearchive on a module found as an archive: its path (empty
  // otherwise), what became of it and why.
  std::string archive_path;
  ArchiveOutcome archive_outcome = ArchiveOutcome::kUntouched;
  std::string archive_reason;
  // When the run started, as the report gives it; empty when unknown.
  std::string started;
};

}  // namespace kestrane

#endif  // KESTRANE_APP_RUN_RECORD_H_
