// Refreshing the placed instances of one area from their templates.
#ifndef KESTRANE_APP_AREA_REFRESH_H_
#define KESTRANE_APP_AREA_REFRESH_H_

#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/archive_spill_file.h"
#include "app/area_record.h"
#include "common/log_buffer.h"
#include "common/res_ref.h"
#include "gff/gff_writer.h"
#include "platform/replacement_file.h"
#include "resman/demanded_resource.h"

namespace kestrane {

class ExcludedFields;
class GffReaderStruct;
class JsonTemplateTexts;
class ModuleArchiveWrite;
class GffTemplateFields;
class GffWriterStruct;
class ResourceManager;
class TemplateCache;
class TemplateChoice;
class TextOutput;

// How an area's refresh is saved and what it records.
struct AreaRefreshOptions {
  // Refresh everything, write nothing.
  bool dry_run = false;
  // Leave an area in which no copied field changes value as it is.
  bool only_changed = false;
  // Compare each refreshed instance with what it was (only_changed and
  // record_instances need it).
  bool compare_changes = false;
  // Keep a record per refreshed or skipped instance.
  bool record_instances = false;
  // For a source tree: its JSON templates' texts, shared by the areas.
  JsonTemplateTexts* json_templates = nullptr;
  // Where the old file is kept before it is replaced; empty for nowhere.
  std::string backup_directory;
  // Labels kept per kind (-excludefield <kind>:<label>, -keep); null when
  // the excluded fields given to the refresh hold for every kind.
  const ExcludedFields* excluded_by_kind = nullptr;
  // With -writearchive on a module kept as an archive, the archive: an area
  // whose .are and .git lie in it is read straight from it, with no copy in
  // the working directory, as its new .git goes back into it (the .git an
  // earlier area of the run wrote, when one did).
  const ModuleArchiveWrite* module_archive = nullptr;
};

// One area refreshed up to its commit: what it logged, what it did, and
// its refreshed tree when it is to be saved. It holds the demand of
// the area's .git until it goes (the file to replace, or for an archived
// module the copy in the working directory).
struct RefreshedArea {
  ResRef area{};
  LogBuffer log;
  AreaRecord record;
  // What ended the area's refresh (and with it the run), if anything did.
  std::exception_ptr error;
  std::optional<DemandedResRef> git;
  // Read straight from the module archive (then there is no |git|), to be
  // written back into it.
  bool in_module_archive = false;
  // Its new .git once serialized, waiting for the archive to be written.
  std::optional<SpilledBytes> spilled;
  // The new file is to replace the .git: the tree to write, until written.
  bool save = false;
  std::unique_ptr<GffWriter> tree;
  // The new file's bytes instead of a tree, for a file in JSON form.
  std::optional<std::string> file_text;
  // Or made from the tree ahead of their writing (AreaCommitter::WriteAhead).
  std::optional<std::vector<std::uint8_t>> file_bytes;
  // The size of the .git as read: about that of its new file.
  std::uint64_t read_size = 0;
  std::string backup_directory;
  // The new file written beside the old one, once it is, and its flush
  // once that has started (AreaCommitter::WriteAhead).
  std::unique_ptr<platform::ReplacementFile> file;
  std::future<bool> flushed;
  bool write_ahead_failed = false;

  RefreshedArea() = default;
  // A flush under way ends before its file goes.
  ~RefreshedArea() {
    if (flushed.valid()) flushed.wait();
  }
  RefreshedArea(const RefreshedArea&) = delete;
  RefreshedArea& operator=(const RefreshedArea&) = delete;
};

// Refreshes every instance of the kinds in |object_type_mask| whose template
// is chosen by |templates| and makes the area's new .git in |result|, for
// CommitArea to put in place, logging into |result|'s log and filling its
// record as it goes. Problems with one instance are logged as warnings;
// anything else throws, and the record then holds what was done before.
void RefreshAreaInstances(const ResRef& area, ResourceManager* manager,
                          std::uint32_t object_type_mask, const TemplateChoice& templates,
                          const std::vector<std::string>& excluded_fields,
                          const AreaRefreshOptions& options, TemplateCache* template_cache,
                          RefreshedArea* result);

// Replaces each top-level field of |instance_out| that the instance had when
// read by the template's copy, except the excluded labels. Throws on
// failure, leaving |instance_out| as it was.
void CopyTemplateFields(const GffReaderStruct& template_struct, const GffReaderStruct& instance_in,
                        GffWriterStruct* instance_out,
                        const std::vector<std::string>& excluded_fields);
// The same from the copies made once of a template's fields (the template
// cache's, for every instance after the first).
void CopyTemplateFields(const GffTemplateFields& template_fields, GffWriterStruct* instance_out,
                        const std::vector<std::string>& excluded_fields);

}  // namespace kestrane

#endif  // KESTRANE_APP_AREA_REFRESH_H_
