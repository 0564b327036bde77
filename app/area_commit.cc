#include "app/area_commit.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "app/area_backup.h"
#include "app/module_archive_write.h"
#include "app/standard_error.h"
#include "common/exception.h"
#include "common/res_ref.h"
#include "common/run_interrupted.h"
#include "gff/gff_write_context.h"
#include "platform/file.h"
#include "platform/system_error.h"

namespace kestrane {

namespace {

void LogWriteFailure(RefreshedArea* area, std::string failure) {
  // A request to end the run deletes the file being written: no write fault.
  StopIfInterrupted();
  if (failure.empty()) failure = "unknown reason";
  area->log.WriteText("WARNING: Failed to write area instance file '%s' (%s).\n",
                      area->record.git_path.c_str(), failure.c_str());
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
    WriteNotice("Area file '" + area->git->GetPath() + "' was not replaced: " + error.what() + ".");
    record.outcome = AreaOutcome::kNotSaved;
    record.reason = std::string("no backup: ") + error.what();
    record.save_failed = true;
    return false;
  }
}

// Writes the area's new file (its bytes made ahead, its JSON text or its
// tree) as the new file of |file|'s target, still open, and lets go of what
// it wrote; false with the reason.
bool WriteNewFile(RefreshedArea* area, platform::ReplacementFile* file, std::string* failure) {
  try {
    if (!file->Create(area->git->GetPath())) throw std::runtime_error(file->error());
    if (area->file_bytes || area->file_text) {
      const void* bytes = area->file_bytes ? static_cast<const void*>(area->file_bytes->data())
                                           : static_cast<const void*>(area->file_text->data());
      const std::size_t size =
          area->file_bytes ? area->file_bytes->size() : area->file_text->size();
      std::size_t done = 0;
      if (!platform::WriteFile(file->file(), bytes, size, &done) || done != size)
        throw std::runtime_error(platform::LastErrorText());
      area->file_bytes.reset();
      area->file_text.reset();
    } else {
      GffWriteContext context(file->file());
      area->tree->Write(context, GffFourCC("GIT "), kWriteFlagSequentialize);
      area->tree.reset();
    }
    return true;
  } catch (const std::exception& error) {
    *failure = ReasonText(error);
  }
  return false;
}

// An area read from the module archive: its tree serialized and put where
// it waits for the archive to be written; false with the reason.
bool SpillNewFile(RefreshedArea* area, ModuleArchiveWrite* archive, std::string* failure) {
  try {
    std::vector<std::uint8_t> bytes;
    GffWriteContext context(&bytes);
    area->tree->Write(context, GffFourCC("GIT "), kWriteFlagSequentialize);
    area->tree.reset();
    area->spilled = archive->Spill(std::move(bytes));
    return true;
  } catch (const std::exception& error) {
    *failure = ErrorText(error);
  }
  return false;
}

}  // namespace

// Threads for the commit's work that waits for the storage device: the
// writing and flushing of new files, and giving the storage of replaced
// files back to the file system (which can cost as much as writing them).
class AreaCommitter::DeviceWork {
 public:
  explicit DeviceWork(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
  }
  // Does what is queued first.
  ~DeviceWork() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    more_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  DeviceWork(const DeviceWork&) = delete;
  DeviceWork& operator=(const DeviceWork&) = delete;

  std::future<bool> Add(std::packaged_task<bool()> task) {
    std::future<bool> done = task.get_future();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    more_.notify_one();
    return done;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      more_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      std::packaged_task<bool()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable more_;
  std::deque<std::packaged_task<bool()>> tasks_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// The worker makes the new file's bytes and goes on with its next area: the
// file's creation, writing and flush wait for the file system's journal
// (which the other areas' flushes keep busy), and happen on a device
// thread. A file too large to be held in memory beside its tree, or beyond
// what the files waiting may hold, is written here from its tree.
void AreaCommitter::WriteAhead(RefreshedArea* area) {
  if (!area->save) return;
  if (area->in_module_archive && archive_ != nullptr) {
    std::string failure;
    if (!SpillNewFile(area, archive_, &failure)) area->write_ahead_failed = true;
    return;
  }
  std::size_t held = 0;
  if (area->tree && TakeBytesAhead(area->read_size)) {
    held = area->read_size;
    try {
      std::vector<std::uint8_t> bytes;
      GffWriteContext context(&bytes);
      area->tree->Write(context, GffFourCC("GIT "), kWriteFlagSequentialize);
      area->tree.reset();
      area->file_bytes = std::move(bytes);
    } catch (const std::exception&) {
      GiveBackBytesAhead(held);
      area->write_ahead_failed = true;
      return;
    }
  }
  auto file = std::make_unique<platform::ReplacementFile>();
  const bool written_here = area->tree != nullptr;
  if (written_here) {
    std::string failure;
    if (!WriteNewFile(area, file.get(), &failure)) {
      area->write_ahead_failed = true;
      return;
    }
  }
  area->file = std::move(file);
  platform::ReplacementFile* target = area->file.get();
  area->flushed = device_->Add(std::packaged_task<bool()>([this, area, target, written_here, held] {
    std::string failure;
    const bool done = (written_here || WriteNewFile(area, target, &failure)) && target->Flush() &&
                      target->Close();
    GiveBackBytesAhead(held);
    return done;
  }));
}

bool AreaCommitter::TakeBytesAhead(std::uint64_t bytes) {
  if (most_bytes_ahead_ == 0 || bytes > most_bytes_ahead_) return false;
  std::uint64_t held = bytes_ahead_.load();
  do {
    if (held + bytes > most_bytes_ahead_) return false;
  } while (!bytes_ahead_.compare_exchange_weak(held, held + bytes));
  return true;
}

void AreaCommitter::GiveBackBytesAhead(std::uint64_t bytes) { bytes_ahead_ -= bytes; }

AreaCommitter::AreaCommitter(std::size_t most_pending, Finished finished,
                             ModuleArchiveWrite* archive, std::uint64_t most_bytes_ahead)
    : most_pending_(most_pending < 1 ? 1 : most_pending),
      finished_(std::move(finished)),
      archive_(archive),
      most_bytes_ahead_(most_bytes_ahead),
      device_(std::make_unique<DeviceWork>(most_pending_)) {}

AreaCommitter::~AreaCommitter() = default;

void AreaCommitter::WaitForReleases(std::size_t most_left) {
  while (releases_.size() > most_left) {
    releases_.front().wait();
    releases_.pop_front();
  }
}

bool AreaCommitter::Restart(std::size_t index) {
  pending_.clear();
  restart_index_ = index;
  return false;
}

void AreaCommitter::WriteHere(Pending* pending) {
  RefreshedArea* area = pending->area.get();
  if (area->in_module_archive && archive_ != nullptr) {
    std::string failure;
    if (!SpillNewFile(area, archive_, &failure)) LogWriteFailure(area, failure);
    return;
  }
  // The space of the files replaced before is free first.
  WaitForReleases(0);
  auto file = std::make_unique<platform::ReplacementFile>();
  std::string failure;
  if (!WriteNewFile(area, file.get(), &failure)) {
    LogWriteFailure(area, failure);
    return;
  }
  if (!file->Flush()) {
    LogWriteFailure(area, file->error());
    return;
  }
  area->file = std::move(file);
}

bool AreaCommitter::Add(std::unique_ptr<RefreshedArea> area, std::size_t index) {
  StopIfInterrupted();
  if (area->write_ahead_failed) return FinishAll() ? Restart(index) : false;
  if (area->save && !area->file && !area->spilled) {
    // In its turn: every area before it is in place first.
    if (!FinishAll()) return false;
    pending_.push_back(Pending{index, std::move(area)});
    WriteHere(&pending_.back());
    return FinishFront();
  }
  pending_.push_back(Pending{index, std::move(area)});
  while (!pending_.empty()) {
    std::future<bool>& flushed = pending_.front().area->flushed;
    if (pending_.size() <= most_pending_ && flushed.valid() &&
        flushed.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      break;
    if (!FinishFront()) return false;
  }
  return true;
}

bool AreaCommitter::FinishAll() {
  while (!pending_.empty()) {
    if (!FinishFront()) return false;
  }
  return true;
}

bool AreaCommitter::FinishFront() {
  Pending& front = pending_.front();
  std::future<bool>& flushed = front.area->flushed;
  if (flushed.valid() && !flushed.get()) return Restart(front.index);
  Pending pending = std::move(front);
  pending_.pop_front();
  Finish(&pending);
  return true;
}

// The new file lies where the copy extracted from the archive was; its
// bytes are kept before the copy goes with the area's demand.
void AreaCommitter::KeepForArchive(RefreshedArea* area) {
  AreaRecord& record = area->record;
  try {
    archive_->AddArea(area->area, area->git->GetPath());
    record.outcome = AreaOutcome::kRewritten;
    record.into_archive = true;
  } catch (const std::exception& error) {
    area->log.WriteText("WARNING: Area %s cannot be written into the module archive (%s).\n",
                        ResRefToString(area->area).c_str(), ErrorText(error).c_str());
    record.outcome = AreaOutcome::kNotSaved;
    record.reason = ErrorText(error);
    record.save_failed = true;
  }
}

void AreaCommitter::Finish(Pending* pending) {
  RefreshedArea* area = pending->area.get();
  AreaRecord& record = area->record;
  StopIfInterrupted();
  if (area->spilled) {
    archive_->AddArea(area->area, std::move(*area->spilled));
    area->spilled.reset();
    record.outcome = AreaOutcome::kRewritten;
    record.into_archive = true;
  } else if (area->file && BackUpBeforeReplacing(area)) {
    platform::ReplacedFile replaced;
    if (!area->file->Commit(&replaced)) {
      // The old file stays; so need not its backup.
      if (!record.backup_path.empty()) platform::DeleteFile(record.backup_path);
      record.backup_path.clear();
      LogWriteFailure(area, area->file->error());
    } else if (area->git->IsExtracted() && archive_ != nullptr) {
      KeepForArchive(area);
    } else if (area->git->IsExtracted()) {
      record.outcome = AreaOutcome::kNotSaved;
      record.reason = "the area lies inside an archive";
      record.save_failed = true;
    } else {
      record.outcome = AreaOutcome::kRewritten;
    }
    // Each file held is an open handle: only a few wait at a time.
    WaitForReleases(kMostReleasing - 1);
    releases_.push_back(
        device_->Add(std::packaged_task<bool()>([file = std::move(replaced)]() mutable {
          file.Release();
          return true;
        })));
  }
  // An archived module hands out extracted copies, which the release deletes.
  if (area->git && area->git->IsExtracted() && archive_ == nullptr) {
    area->log.WriteText(
        "WARNING: Area %s lies inside an archive, so its refreshed instances were not saved "
        "(only modules in directory form can be rewritten).\n",
        ResRefToString(area->area).c_str());
  }
  finished_(area);
}

}  // namespace kestrane
