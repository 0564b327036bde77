#include "app/area_write_turns.h"

#include <stdexcept>

namespace kestrane {

void AreaWriteTurns::WaitForTurn(std::size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  turn_.wait(lock, [&] { return stopped_ || done_ >= index; });
  if (stopped_) throw std::runtime_error("The run ended before the area's turn to be written.");
}

void AreaWriteTurns::Done(std::size_t index) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // After Done(4) the count is 5; a later Done(2) leaves it there.
    if (index + 1 > done_) done_ = index + 1;
  }
  turn_.notify_all();
}

void AreaWriteTurns::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  turn_.notify_all();
}

}  // namespace kestrane
