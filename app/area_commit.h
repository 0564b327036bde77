// Putting refreshed areas' new files in place, in the module's area order:
// for each area the new file is written beside the old one under a
// temporary name, given the old one's attributes and flushed; then the old
// file is backed up (-backup) and the new one renamed over it, and the
// area's lines are logged. Workers make the new files' bytes ahead
// (WriteAhead) and a few device threads write and flush them side by side,
// while each area is finished only once every area before it is.
// Should a file written ahead fail (a disk that fills up, say), the areas
// from that one on are to be refreshed again and committed one after the
// other, each written here in its turn, so that the same areas fail as in
// a run of one area after the other.
#ifndef KESTRANE_APP_AREA_COMMIT_H_
#define KESTRANE_APP_AREA_COMMIT_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>

#include "app/area_refresh.h"

namespace kestrane {

class ModuleArchiveWrite;

class AreaCommitter {
 public:
  // Called for each area once it is finished, in order; the commit's own
  // warnings are then at the end of its log lines.
  using Finished = std::function<void(RefreshedArea* area)>;

  // |most_pending|: areas whose flush may be under way at once, and the
  // threads that wait for the storage device. With
  // |archive|, the new files of areas extracted from the module archive
  // are handed to it, to be written into the archive at the end.
  // |most_bytes_ahead|: what the new files' bytes made by the workers may
  // hold at once while they wait to be written; with 0, each worker writes
  // its new file itself.
  AreaCommitter(std::size_t most_pending, Finished finished, ModuleArchiveWrite* archive = nullptr,
                std::uint64_t most_bytes_ahead = kMostBytesAhead);

  // Enough for the files of a few dozen areas of the usual sizes.
  static constexpr std::uint64_t kMostBytesAhead = 8u << 20;
  // Unfinished areas are dropped: their temporary files are deleted and
  // their old files stay.
  ~AreaCommitter();
  AreaCommitter(const AreaCommitter&) = delete;
  AreaCommitter& operator=(const AreaCommitter&) = delete;

  // On a worker: makes |area|'s new file's bytes, lets go of its tree and
  // hands the file's writing and flush to a device thread; on failure marks
  // it for the one-after-the-other commit. Safe to call from several threads.
  void WriteAhead(RefreshedArea* area);
  // Starts the commit of area |index|, the next in order, and finishes the
  // areas before it whose flush is done. False when areas from
  // restart_index() on are to be refreshed again and added one after the
  // other (then nothing from there on is pending). Throws RunInterrupted
  // once the run is asked to end.
  bool Add(std::unique_ptr<RefreshedArea> area, std::size_t index);
  // Finishes every area added; false as Add.
  bool FinishAll();
  std::size_t restart_index() const { return restart_index_; }

 private:
  struct Pending {
    std::size_t index;
    std::unique_ptr<RefreshedArea> area;
  };

  // Writes and flushes the area's file here; logs a failure.
  void WriteHere(Pending* pending);
  bool FinishFront();
  void Finish(Pending* pending);
  void KeepForArchive(RefreshedArea* area);
  bool Restart(std::size_t index);

  class DeviceWork;
  static constexpr std::size_t kMostReleasing = 16;
  // Counts |bytes| against what the bytes waiting may hold; false when
  // they do not fit.
  bool TakeBytesAhead(std::uint64_t bytes);
  void GiveBackBytesAhead(std::uint64_t bytes);

  // Waits until at most |most_left| replaced files are still being given back.
  void WaitForReleases(std::size_t most_left);

  const std::size_t most_pending_;
  Finished finished_;
  ModuleArchiveWrite* archive_;
  std::deque<Pending> pending_;
  std::deque<std::future<bool>> releases_;
  const std::uint64_t most_bytes_ahead_;
  std::atomic<std::uint64_t> bytes_ahead_{0};
  // Last, so that its threads end before what their work refers to.
  std::unique_ptr<DeviceWork> device_;
  std::size_t restart_index_ = 0;
};

}  // namespace kestrane

#endif  // KESTRANE_APP_AREA_COMMIT_H_
