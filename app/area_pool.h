// Areas refreshed side by side on worker threads. A worker prepares an area
// (everything but putting its new file in place) with the lines it logs kept
// back; the caller takes the areas in the module's order, logs each one's
// lines and puts its file in place. So the log, the files and the outcome
// are those of a run that takes one area after the other, and an error ends
// the run at the same area: what was prepared of later areas is thrown away
// (their files were never put in place). Only a few areas are prepared
// ahead of the one being finished, which bounds the memory. Given the
// areas' sizes, a worker that would wait for the areas ahead to be taken
// starts one of the largest areas further on instead, within the same
// number ahead, so that a large area is seldom the one all others wait for.
// The workers also release the files that the caller's replacements took
// the place of, which would otherwise cost the caller's thread, the one all
// areas wait on.
#ifndef KESTRANE_APP_AREA_POOL_H_
#define KESTRANE_APP_AREA_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "app/area_record.h"
#include "app/area_refresh.h"
#include "common/log_capture.h"
#include "platform/replacement_file.h"

namespace kestrane {

class AreaPool {
 public:
  // Prepares area |index| into |record|; throws what the area's refresh throws.
  using Prepare =
      std::function<std::unique_ptr<PreparedArea>(std::size_t index, AreaRecord* record)>;
  // The last step of a preparation that waits on the storage device (the
  // flush of the new file); it runs on a thread of its own, so that the
  // workers go on with other areas meanwhile. May throw as Prepare does.
  using Flush = std::function<void(PreparedArea* prepared, AreaRecord* record)>;

  struct Area {
    LogBuffer log;  // the lines its preparation (and flush) logged
    AreaRecord record;
    std::unique_ptr<PreparedArea> prepared;
    std::exception_ptr error;  // what ended its preparation, if anything did
    bool ready = false;
  };

  // The default number of workers: one per hardware thread.
  static unsigned HardwareWorkers();

  // With |flush|, as many threads again wait for the storage device.
  // |sizes|, when given, holds each area's size (its file's, say).
  AreaPool(std::size_t area_count, unsigned workers, Prepare prepare, Flush flush = nullptr,
           std::vector<std::uint64_t> sizes = {});
  // Stops the workers once they finish the area they are on; areas not
  // taken are thrown away.
  ~AreaPool();
  AreaPool(const AreaPool&) = delete;
  AreaPool& operator=(const AreaPool&) = delete;

  // Waits for the next area in order and hands it over; the pool then
  // prepares one more ahead.
  std::unique_ptr<Area> TakeNext();
  // Prepares area |index| once more, here and now, as a worker would.
  std::unique_ptr<Area> PrepareHere(std::size_t index);
  // Has a worker release |file|, at the latest when the pool goes.
  void ReleaseLater(platform::ReplacedFile file);
  // Has a worker do |chore| once it has nothing else to do, at the latest
  // when the pool goes; chores are shared out one at a time.
  void DoLater(std::function<void()> chore);

 private:
  void Work();
  void WaitForDevice();
  void PrepareInto(std::size_t index, Area* area);
  void FlushInto(Area* area);
  void MarkReady(Area* area);
  bool MayStartInOrder() const { return next_ < count_ && next_ < taken_ + in_order_; }
  bool MayStartArea() { return MayStartInOrder() || EarlyArea() < count_; }
  // The largest area not started beyond those started in order, or count_
  // when none may start early now.
  std::size_t EarlyArea();
  // Makes the area to start now (one may start) and gives its index.
  std::size_t StartArea();

  const std::size_t count_;
  const std::size_t ahead_;  // areas prepared or being prepared beyond those taken
  // Of those ahead, the areas started early; the others are the next ones.
  std::size_t most_early_ = 0;
  std::size_t in_order_;
  std::vector<std::size_t> largest_first_;  // the areas by size, the largest first
  std::size_t largest_next_ = 0;            // the first of them that may not have started
  std::vector<bool> started_early_;
  std::size_t early_ahead_ = 0;  // areas started early and not taken
  Prepare prepare_;
  Flush flush_;
  std::mutex mutex_;
  std::condition_variable room_;      // a worker may start another area, or has files or a chore
  std::condition_variable ready_;     // an area is prepared
  std::condition_variable to_flush_;  // an area waits for its flush
  std::vector<std::unique_ptr<Area>> areas_;
  std::size_t next_ = 0;   // the first area not started
  std::size_t taken_ = 0;  // areas handed over
  std::vector<platform::ReplacedFile> to_release_;
  std::vector<std::function<void()>> chores_;
  // Prepared areas whose flush has not started, with their indices.
  std::vector<std::pair<std::size_t, Area*>> flushing_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
  std::vector<std::thread> flushers_;
};

}  // namespace kestrane

#endif  // KESTRANE_APP_AREA_POOL_H_
