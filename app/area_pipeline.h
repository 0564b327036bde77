// Areas refreshed by worker threads and handed over in the module's order.
// Each worker turns one area at a time into its result (its log lines, its
// record and its new file's bytes); the caller takes the results one after
// the other, in order, and commits them. At most a fixed number of areas
// are refreshed ahead of the one the caller takes next, which bounds the
// memory of a run whatever its module.
#ifndef KESTRANE_APP_AREA_PIPELINE_H_
#define KESTRANE_APP_AREA_PIPELINE_H_

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/area_refresh.h"

namespace kestrane {

class AreaPipeline {
 public:
  // Makes the result of area |index|; what it throws ends up in the
  // result's error.
  using Refresh = std::function<std::unique_ptr<RefreshedArea>(std::size_t index)>;

  // The default number of workers: one per hardware thread.
  static unsigned HardwareWorkers();

  // Refreshes the areas from |first| to |area_count|, at most |most_ahead|
  // of them beyond those taken.
  AreaPipeline(std::size_t first, std::size_t area_count, unsigned workers, std::size_t most_ahead,
               Refresh refresh);
  // The look-ahead of a run whose results hold little memory.
  static std::size_t DefaultAhead(unsigned workers);
  // Stops the workers once they finish the area they are on; results not
  // taken are thrown away.
  ~AreaPipeline();
  AreaPipeline(const AreaPipeline&) = delete;
  AreaPipeline& operator=(const AreaPipeline&) = delete;

  // Waits for the next area's result and hands it over, from |first| on.
  std::unique_ptr<RefreshedArea> TakeNext();

 private:
  void Work();
  bool MayStart() const;

  const std::size_t count_;
  const std::size_t most_ahead_;  // areas started and not yet taken
  Refresh refresh_;
  std::mutex mutex_;
  std::condition_variable room_;   // an area may start
  std::condition_variable ready_;  // a result is in
  std::vector<std::unique_ptr<RefreshedArea>> results_;
  std::size_t next_;   // the first area not started
  std::size_t taken_;  // the first result not handed over
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace kestrane

#endif  // KESTRANE_APP_AREA_PIPELINE_H_
