#include "app/module_archive_write.h"

#include <exception>
#include <stdexcept>

#include "app/area_backup.h"
#include "app/command_line.h"
#include "common/exception.h"
#include "common/run_interrupted.h"
#include "common/text_output.h"
#include "containers/erf_writer.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/replacement_file.h"
#include "platform/system_error.h"
#include "platform/whole_file.h"
#include "resman/resource_manager.h"

namespace kestrane {

namespace {

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::string reason;
  if (platform::ReadWholeFile(path, &bytes, &reason) != platform::WholeFileRead::kRead)
    throw std::runtime_error("Cannot read '" + path + "': " + reason);
  return bytes;
}

}  // namespace

std::optional<std::string> ModuleArchiveWrite::FindModuleArchive(const ResourceManager& manager) {
  const std::string source = manager.SourceOf(MakeResRef("module"), kResTypeIfo);
  if (source.empty() || platform::IsDirectory(source)) return std::nullopt;
  return source;
}

void ModuleArchiveWrite::CheckTables() const { ErfWriter writer(path_, width_); }

void ModuleArchiveWrite::AddArea(const ResRef& area, const std::string& git_path) {
  const std::string source = manager_->SourceOf(area, kResTypeGit);
  if (source != path_) {
    throw std::runtime_error("its .git comes from '" + source + "', not from the module archive");
  }
  AddArea(area, ReadWholeFile(git_path));
}

void ModuleArchiveWrite::AddArea(const ResRef& area, std::vector<std::uint8_t> bytes) {
  SpilledBytes held;
  held.size = static_cast<std::uint32_t>(bytes.size());
  held.held = std::move(bytes);
  AddArea(area, std::move(held));
}

void ModuleArchiveWrite::AddArea(const ResRef& area, SpilledBytes bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  latest_[ResRefToString(area)] = areas_.size();
  areas_.push_back({area, std::move(bytes)});
}

void ModuleArchiveWrite::ReadNewBytesOf(const ResRef& area,
                                        std::vector<std::uint8_t>* bytes) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = latest_.find(ResRefToString(area));
  if (found == latest_.end()) return;
  const SpilledBytes& added = areas_[found->second].bytes;
  if (!added.in_file) {
    *bytes = added.held;
    return;
  }
  bytes->resize(added.size);
  std::size_t done = 0;
  const bool read = platform::ReadFileAt(spill_->file(), added.offset, bytes->data(), added.size,
                                         &done, platform::FilePointer::kAnywhere);
  if (!read || done != added.size) {
    throw std::runtime_error(
        "Cannot read the new .git of " + ResRefToString(area) + " back from '" + spill_->path() +
        "': " + (read ? std::string("it is shorter") : platform::LastErrorText()));
  }
}

SpilledBytes ModuleArchiveWrite::Spill(std::vector<std::uint8_t> bytes) {
  SpilledBytes spilled;
  spilled.size = static_cast<std::uint32_t>(bytes.size());
  ArchiveSpillFile* spill = nullptr;
  {
    const std::lock_guard<std::mutex> lock(spill_mutex_);
    if (!spill_ && !spill_failed_) {
      auto file = std::make_unique<ArchiveSpillFile>();
      std::string reason;
      if (file->Create(path_, &reason)) {
        spill_ = std::move(file);
      } else {
        spill_failed_ = true;
      }
    }
    spill = spill_.get();
  }
  std::string reason;
  if (spill != nullptr && bytes.size() <= 0xFFFFFFFFu &&
      spill->Append(bytes.data(), bytes.size(), &spilled.offset, &reason)) {
    spilled.in_file = true;
  } else {
    spilled.held = std::move(bytes);
  }
  return spilled;
}

ArchiveOutcome ModuleArchiveWrite::Write(const std::string& backup_directory, std::string* reason,
                                         std::string* backup_path) {
  ArchiveOutcome outcome = ArchiveOutcome::kFailed;
  try {
    outcome = WriteArchive(backup_directory, reason, backup_path);
  } catch (...) {
    spill_.reset();
    throw;
  }
  // Written or not, the areas' bytes are not needed any more.
  spill_.reset();
  return outcome;
}

ArchiveOutcome ModuleArchiveWrite::WriteArchive(const std::string& backup_directory,
                                                std::string* reason, std::string* backup_path) {
  reason->clear();
  backup_path->clear();
  if (areas_.empty()) return ArchiveOutcome::kUntouched;
  StopIfInterrupted();
  platform::ReplacementFile replacement;
  bool relaid = false;
  try {
    // The writer's own handle on the old archive is closed before the
    // rename, which some systems refuse over an open file.
    ErfWriter writer(path_, width_);
    for (Area& area : areas_) {
      // Under the name the resource index found it by: the lower-cased one.
      const std::optional<std::size_t> index =
          writer.FindResource(MakeResRef(ResRefToString(area.name)), kResTypeGit);
      if (!index) {
        throw std::runtime_error("the archive holds no " + ResRefToString(area.name) + ".git");
      }
      if (area.bytes.in_file) {
        writer.ReplaceResource(*index, spill_->file(), area.bytes.offset, area.bytes.size);
      } else {
        writer.ReplaceResource(*index, std::move(area.bytes.held));
      }
    }
    areas_.clear();
    latest_.clear();
    relaid = !writer.canonical();
    if (!replacement.Create(path_)) throw std::runtime_error(replacement.error());
    writer.WriteTo(replacement.file());
  } catch (const std::exception& error) {
    *reason = ErrorText(error);
    return ArchiveOutcome::kFailed;
  }
  StopIfInterrupted();
  if (!replacement.Flush()) {
    *reason = replacement.error();
    return ArchiveOutcome::kFailed;
  }
  if (!backup_directory.empty()) {
    try {
      *backup_path = BackUpAreaFile(path_, backup_directory);
    } catch (const std::exception& error) {
      *reason = std::string("no backup: ") + error.what();
      return ArchiveOutcome::kFailed;
    }
  }
  if (const int status = platform::InterruptionStatus()) {
    if (!backup_path->empty()) platform::DeleteFile(*backup_path);
    backup_path->clear();
    throw RunInterrupted{status};
  }
  if (!replacement.Commit()) {
    *reason = replacement.error();
    if (!backup_path->empty()) platform::DeleteFile(*backup_path);
    backup_path->clear();
    return ArchiveOutcome::kFailed;
  }
  return relaid ? ArchiveOutcome::kRelaid : ArchiveOutcome::kRewritten;
}

bool SaveModuleArchive(ModuleArchiveWrite* archive, const RunSettings& settings,
                       bool all_areas_saved, TextOutput* log, RunRecord* run) {
  run->archive_reason.clear();
  if (settings.dry_run) {
    run->archive_outcome = ArchiveOutcome::kUntouched;
    run->archive_reason = "dry run";
    return true;
  }
  if (!all_areas_saved) {
    run->archive_outcome = ArchiveOutcome::kFailed;
    run->archive_reason = "not every area was saved";
  } else if (archive->area_count() == 0) {
    run->archive_outcome = ArchiveOutcome::kUntouched;
    run->archive_reason = settings.only_changed ? "no area changed" : "no area to write";
    return true;
  } else {
    std::string backup_path;
    run->archive_outcome =
        archive->Write(settings.backup_directory, &run->archive_reason, &backup_path);
    if (run->archive_outcome != ArchiveOutcome::kFailed) return true;
  }
  log->WriteText("WARNING: Module archive '%s' was not rewritten (%s); it stays as it was.\n",
                 archive->path().c_str(), run->archive_reason.c_str());
  return false;
}

void SettleArchiveAreas(RunRecord* run) {
  if (run->archive_path.empty() || run->archive_outcome != ArchiveOutcome::kFailed) return;
  for (AreaRecord& area : run->areas) {
    if (!area.into_archive || area.outcome != AreaOutcome::kRewritten) continue;
    area.outcome = AreaOutcome::kNotSaved;
    area.reason = "the module archive was not rewritten";
    area.save_failed = true;
  }
}

}  // namespace kestrane
