#include "app/area_commit.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/area_backup.h"
#include "app/standard_error.h"
#include "common/res_ref.h"
#include "common/run_interrupted.h"
#include "gff/gff_write_context.h"
#include "platform/file.h"

namespace kestrane {

namespace {

void LogWriteFailure(RefreshedArea* area, std::string failure) {
  // A request to end the run deletes the file being written: no write fault.
  StopIfInterrupted();
  if (failure.empty()) failure = "unknown reason";
  area->log.WriteText("WARNING: Failed to write area instance file '%s' (%s).\n",
                      area->git->GetPath().c_str(), failure.c_str());
  AreaRecord& record = area->record;
  record.outcome = AreaOutcome::kNotSaved;
  record.reason = "the file could not be written";
  record.save_failed = true;
}

// With -backup, the old file is kept before the new one takes its place, so
// that the backup exists whenever the new file does. An area whose file
// cannot be backed up is not replaced.
bool BackUpBeforeReplacing(RefreshedArea* area) {
  if (area->backup_directory.empty() || area->git->IsExtracted()) return true;
  AreaRecord& record = area->record;
  try {
    record.backup_path = BackUpAreaFile(area->git->GetPath(), area->backup_directory);
    return true;
  } catch (const std::exception& error) {
    WriteNotice("Area file '" + area->git->GetPath() + "' was not replaced: " + error.what() +
                ".");
    record.outcome = AreaOutcome::kNotSaved;
    record.reason = std::string("no backup: ") + error.what();
    record.save_failed = true;
    return false;
  }
}

}  // namespace

AreaCommitter::AreaCommitter(std::size_t most_pending, Finished finished)
    : most_pending_(most_pending < 1 ? 1 : most_pending), finished_(std::move(finished)) {}

AreaCommitter::~AreaCommitter() {
  // Each flush under way ends before its file is deleted.
  for (Pending& pending : pending_) {
    if (pending.flushed.valid()) pending.flushed.wait();
  }
}

bool AreaCommitter::Write(Pending* pending, std::string* failure) {
  RefreshedArea& area = *pending->area;
  if (!area.write_failure.empty()) {
    *failure = area.write_failure;
    return false;
  }
  pending->file = std::make_unique<platform::ReplacementFile>();
  try {
    if (!pending->file->Create(area.git->GetPath()))
      throw std::runtime_error(pending->file->error());
    GffWriteContext context(pending->file->file());
    try {
      if (area.bytes.size() > 0xFFFFFFFFu) throw std::runtime_error("GFF file is too large.");
      context.WriteAt(0, area.bytes.data(), static_cast<std::uint32_t>(area.bytes.size()));
    } catch (const std::exception&) {
      if (context.system_error().empty()) throw;
      throw std::runtime_error(context.system_error());
    }
    return true;
  } catch (const std::exception& error) {
    *failure = error.what();
  }
  pending->file.reset();
  return false;
}

void AreaCommitter::Add(std::unique_ptr<RefreshedArea> area) {
  StopIfInterrupted();
  Pending pending{std::move(area), nullptr, {}};
  if (pending.area->save) {
    std::string failure;
    bool written = Write(&pending, &failure);
    // The areas before may hold the space this one needs until they are
    // in place: their turn first, then this write once more.
    if (!written && !pending_.empty() && pending.area->write_failure.empty()) {
      FinishAll();
      written = Write(&pending, &failure);
    }
    if (written) {
      platform::ReplacementFile* file = pending.file.get();
      pending.flushed = std::async(std::launch::async, [file] { return file->Flush(); });
    } else {
      LogWriteFailure(pending.area.get(), failure);
    }
  }
  pending_.push_back(std::move(pending));
  while (!pending_.empty()) {
    const bool full = pending_.size() > most_pending_;
    Pending& front = pending_.front();
    if (!full && front.flushed.valid() &&
        front.flushed.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      break;
    FinishFront(true);
  }
}

void AreaCommitter::FinishAll() {
  while (!pending_.empty()) FinishFront(true);
}

void AreaCommitter::FinishFront(bool wait) {
  Pending pending = std::move(pending_.front());
  pending_.pop_front();
  if (wait && pending.flushed.valid()) pending.flushed.wait();
  Finish(&pending);
}

void AreaCommitter::Finish(Pending* pending) {
  RefreshedArea* area = pending->area.get();
  AreaRecord& record = area->record;
  if (pending->file) {
    StopIfInterrupted();
    if (!pending->flushed.get()) {
      LogWriteFailure(area, pending->file->error());
    } else if (BackUpBeforeReplacing(area)) {
      if (!pending->file->Commit()) {
        // The old file stays; so need not its backup.
        if (!record.backup_path.empty()) platform::DeleteFile(record.backup_path);
        record.backup_path.clear();
        LogWriteFailure(area, pending->file->error());
      } else if (area->git->IsExtracted()) {
        record.outcome = AreaOutcome::kNotSaved;
        record.reason = "the area lies inside an archive";
        record.save_failed = true;
      } else {
        record.outcome = AreaOutcome::kRewritten;
      }
    }
  }
  // An archived module hands out extracted copies, which the release deletes.
  if (area->git && area->git->IsExtracted()) {
    area->log.WriteText(
        "WARNING: Area %s lies inside an archive, so its refreshed instances were not saved "
        "(only modules in directory form can be rewritten).\n",
        ResRefToString(area->area).c_str());
  }
  finished_(area);
}

}  // namespace kestrane
