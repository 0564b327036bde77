// Putting refreshed areas' new files in place, in the module's area order:
// for each area the old file is backed up (-backup), the new one written
// beside it under a temporary name, flushed, given the old one's attributes
// and renamed over it. The flush of one area waits for the storage device
// while the next areas are written; an area is finished (renamed, and its
// lines logged) only once every area before it is. A write that fails while
// earlier areas are still unfinished is made again once they are, so that
// a disk that fills up fails the same areas as one area after the other.
#ifndef KESTRANE_APP_AREA_COMMIT_H_
#define KESTRANE_APP_AREA_COMMIT_H_

#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "app/area_refresh.h"
#include "platform/replacement_file.h"

namespace kestrane {

class AreaCommitter {
 public:
  // Called for each area once it is finished, in order; the commit's own
  // warnings are then at the end of its log lines.
  using Finished = std::function<void(RefreshedArea* area)>;

  // |most_pending|: areas whose flush may be under way at once.
  AreaCommitter(std::size_t most_pending, Finished finished);
  // Unfinished areas are dropped: their temporary files are deleted and
  // their old files stay.
  ~AreaCommitter();
  AreaCommitter(const AreaCommitter&) = delete;
  AreaCommitter& operator=(const AreaCommitter&) = delete;

  // Starts the commit of the next area in order; finishes the areas before
  // it whose flush is done. Throws RunInterrupted once the run is asked to end.
  void Add(std::unique_ptr<RefreshedArea> area);
  // Finishes every area added.
  void FinishAll();

 private:
  struct Pending {
    std::unique_ptr<RefreshedArea> area;
    std::unique_ptr<platform::ReplacementFile> file;  // null when nothing was written
    std::future<bool> flushed;                        // valid while its flush runs
  };

  // Writes the area's new file beside the old one; false with the reason.
  bool Write(Pending* pending, std::string* failure);
  void Finish(Pending* pending);
  void FinishFront(bool wait);

  const std::size_t most_pending_;
  Finished finished_;
  std::deque<Pending> pending_;
};

}  // namespace kestrane

#endif  // KESTRANE_APP_AREA_COMMIT_H_
