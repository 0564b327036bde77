// The turns in which areas refreshed ahead by one worker write their new
// files: each waits until every area before it in the list has its file in
// place (and its old file gone), so that the disk's space is used as by one
// area after the other, while the flush of one area's file still overlaps
// the reading and refreshing of the next.
#ifndef KESTRANE_APP_AREA_WRITE_TURNS_H_
#define KESTRANE_APP_AREA_WRITE_TURNS_H_

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace kestrane {

class AreaWriteTurns {
 public:
  // Waits until the areas before |index| are done; throws
  // std::runtime_error once the turns are stopped.
  void WaitForTurn(std::size_t index);
  // Area |index|, and with it every area before it, is done.
  void Done(std::size_t index);
  // The run ends: every wait, now and later, throws.
  void Stop();

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  std::size_t done_ = 0;  // the areas done, from the first on
  bool stopped_ = false;
};

}  // namespace kestrane

#endif  // KESTRANE_APP_AREA_WRITE_TURNS_H_
