// Refreshing the placed instances of one area from their templates.
#ifndef KESTRANE_APP_AREA_REFRESH_H_
#define KESTRANE_APP_AREA_REFRESH_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/area_file_save.h"
#include "app/area_record.h"
#include "common/res_ref.h"
#include "gff/gff_writer.h"
#include "resman/demanded_resource.h"

namespace kestrane {

class GffReaderStruct;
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
  // Where the old file is kept before it is replaced; empty for nowhere.
  std::string backup_directory;
  // Leave the new file unflushed for FlushPreparedArea.
  bool flush_later = false;
  // Called just before the new file is written (not when none is).
  std::function<void()> before_write;
  // With flush_later: a new file that fits what is left of it is made in
  // memory and written by FlushPreparedArea, so that the preparation does
  // not wait for before_write.
  MemoryAllowance* write_ahead = nullptr;
};

// Refreshes every instance of the kinds in |object_type_mask| whose template
// is chosen by |templates| and rewrites the area's .git. Problems with one
// instance are logged as warnings; anything else throws. Returns true when
// the rewritten .git was saved into the module; false when it could not be
// written (the warning is logged) or lies inside an archive.
bool RefreshAreaInstances(const ResRef& area, ResourceManager* manager, TextOutput* log,
                          std::uint32_t object_type_mask, const TemplateChoice& templates,
                          const std::vector<std::string>& excluded_fields,
                          TemplateCache* template_cache = nullptr);
// The same, saving as |options| say and filling |record| as it goes (also
// when it throws: the record then holds what was done before). Whether the
// area was saved is in the record.
void RefreshAreaInstances(const ResRef& area, ResourceManager* manager, TextOutput* log,
                          std::uint32_t object_type_mask, const TemplateChoice& templates,
                          const std::vector<std::string>& excluded_fields,
                          const AreaRefreshOptions& options, AreaRecord* record,
                          TemplateCache* template_cache = nullptr);

// An area refreshed up to its save, for runs that refresh areas side by side
// and put their files in place in area order: the new file, when there is
// one to write, lies complete beside the old one. It holds the area's
// demands until it goes; a file never put in place goes with it.
struct PreparedArea {
  ResRef area{};
  std::optional<DemandedResRef> are;
  std::optional<DemandedResRef> git;
  PendingAreaFile file;
  platform::ReplacedFile replaced_file;  // the old file, once the new one is in its place
  bool serialized = false;               // the new file is made, to be written by the flush
  std::function<void()> before_write;    // for that write
  bool written = false;                  // the new file waits to be put in place
  bool flushed = false;                  // and is on the storage device
  bool extracted = false;                // the .git is a copy out of an archive
  std::string backup_directory;          // where the old file goes first; empty for nowhere
  // The refreshed tree. Whoever prepared the area lets it go once the area
  // is handed on, so that the flush of its file need not wait for that.
  std::unique_ptr<GffWriter> tree;
};

// The refresh of RefreshAreaInstances in its two steps: Prepare does all of
// it but putting the file in place, and throws what RefreshAreaInstances
// throws; Finish puts the file in place and logs what the save logs.
std::unique_ptr<PreparedArea> PrepareAreaRefresh(const ResRef& area, ResourceManager* manager,
                                                 TextOutput* log, std::uint32_t object_type_mask,
                                                 const TemplateChoice& templates,
                                                 const std::vector<std::string>& excluded_fields,
                                                 const AreaRefreshOptions& options,
                                                 AreaRecord* record, TemplateCache* template_cache);
void FinishAreaRefresh(PreparedArea* prepared, TextOutput* log, AreaRecord* record);
// With AreaRefreshOptions::flush_later, the step between the two that
// flushes the new file, logging and recording a failure as the preparation
// would have at its end.
void FlushPreparedArea(PreparedArea* prepared, TextOutput* log, AreaRecord* record);

// Replaces each top-level field of |instance_out| that the instance had when
// read by the template's copy, except the excluded labels. Throws on
// failure, leaving |instance_out| as it was.
void CopyTemplateFields(const GffReaderStruct& template_struct, const GffReaderStruct& instance_in,
                        GffWriterStruct* instance_out,
                        const std::vector<std::string>& excluded_fields);

}  // namespace kestrane

#endif  // KESTRANE_APP_AREA_REFRESH_H_
