// -writearchive: the refreshed areas of a module found as an archive
// (.mod, .pwc, .nwm) written back into it, all at once at the end of the run.
// Until then each area's new bytes wait in a spill file beside the archive,
// and the archive is written by copying the other resources through in
// large pieces, so that the run holds about as much as for a module in
// directory form.
#ifndef KESTRANE_APP_MODULE_ARCHIVE_WRITE_H_
#define KESTRANE_APP_MODULE_ARCHIVE_WRITE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/archive_spill_file.h"
#include "app/run_record.h"
#include "common/res_ref.h"
#include "containers/erf_container.h"

namespace kestrane {

class ResourceManager;
class TextOutput;
struct RunSettings;

class ModuleArchiveWrite {
 public:
  // The archive that the loaded module comes from: where its module.ifo
  // is, when that is a file and not a directory. None for a directory module.
  static std::optional<std::string> FindModuleArchive(const ResourceManager& manager);

  // |manager| tells where each area's .git comes from; it must outlive
  // the object.
  ModuleArchiveWrite(std::string path, ErfNameWidth width, const ResourceManager* manager)
      : path_(std::move(path)), width_(width), manager_(manager) {}
  ModuleArchiveWrite(const ModuleArchiveWrite&) = delete;
  ModuleArchiveWrite& operator=(const ModuleArchiveWrite&) = delete;

  const std::string& path() const { return path_; }
  // Reads the archive's tables as the write will; throws what it would
  // refuse the archive for (tables that overlap or lie outside the file),
  // so that such an archive is refused before any area is refreshed.
  void CheckTables() const;

  // Keeps the new bytes of |area|'s .git until Write. The new .git lies
  // at |git_path| (the copy extracted from the archive, written over).
  // Throws with the reason when it cannot be read back, or when the area's
  // .git comes from elsewhere (a hak pack). Areas may be added from several
  // threads.
  void AddArea(const ResRef& area, const std::string& git_path);
  void AddArea(const ResRef& area, std::vector<std::uint8_t> bytes);
  // In the area's turn: its new .git, spilled before, goes into the archive.
  void AddArea(const ResRef& area, SpilledBytes bytes);
  std::size_t area_count() const { return areas_.size(); }
  // Replaces |*bytes| with the new .git of |area| added last, if one was
  // added; throws with the reason when it cannot be read back. Safe beside
  // AddArea and Spill.
  void ReadNewBytesOf(const ResRef& area, std::vector<std::uint8_t>* bytes) const;

  // On a worker: puts an area's new .git bytes into the spill file (made at
  // the first call), or holds them when that file cannot take them, which
  // leaves the failure to the archive's own write.
  SpilledBytes Spill(std::vector<std::uint8_t> bytes);

  // Writes the archive with the areas' new .git bytes beside the old one
  // and renames it over it (after keeping the old one in
  // |backup_directory|, unless that is empty). On failure the old archive
  // stays as it was and the result is kFailed with the reason in
  // |*reason|; the backup made for it, if any, is removed again. Throws
  // RunInterrupted once the run is asked to end, leaving the old archive.
  ArchiveOutcome Write(const std::string& backup_directory, std::string* reason,
                       std::string* backup_path);

 private:
  struct Area {
    ResRef name;
    SpilledBytes bytes;
  };

  ArchiveOutcome WriteArchive(const std::string& backup_directory, std::string* reason,
                              std::string* backup_path);

  std::string path_;
  ErfNameWidth width_;
  const ResourceManager* manager_;
  mutable std::mutex mutex_;
  std::vector<Area> areas_;
  // By the name the resource index looks it up under, the last added.
  std::map<std::string, std::size_t> latest_;
  std::mutex spill_mutex_;
  std::unique_ptr<ArchiveSpillFile> spill_;
  bool spill_failed_ = false;
};

// The end of a -writearchive run on an archived module: writes the archive
// when every area was refreshed and saved (|all_areas_saved|), and not in
// a dry run or when no area is to be written into it; records the outcome
// in |run| and logs a warning when the archive could not be written.
// False when it was to be written and was not.
bool SaveModuleArchive(ModuleArchiveWrite* archive, const RunSettings& settings,
                       bool all_areas_saved, TextOutput* log, RunRecord* run);

// When the archive was not written, the areas waiting for it are not saved.
void SettleArchiveAreas(RunRecord* run);

}  // namespace kestrane

#endif  // KESTRANE_APP_MODULE_ARCHIVE_WRITE_H_
