#include "app/area_pipeline.h"

#include <algorithm>
#include <exception>

namespace kestrane {

namespace {

// Each area ahead may become a temporary file beside its old one, and a
// request to end the run deletes those from a table of a few dozen places.
constexpr std::size_t kMostAhead = 48;
constexpr std::size_t kLeastAhead = 4;
// New file bytes that may wait beyond the next area's, so that a run of
// large areas does not hold many of them in memory.
constexpr std::size_t kMostBytesAhead = 32u << 20;

}  // namespace

unsigned AreaPipeline::HardwareWorkers() {
  return std::max(1u, std::thread::hardware_concurrency());
}

AreaPipeline::AreaPipeline(std::size_t area_count, unsigned workers, Refresh refresh)
    : count_(area_count),
      most_ahead_(std::clamp<std::size_t>(3 * std::size_t{workers}, kLeastAhead, kMostAhead)),
      refresh_(std::move(refresh)),
      results_(area_count) {
  const std::size_t threads = std::min<std::size_t>({workers, area_count, most_ahead_});
  workers_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

AreaPipeline::~AreaPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  room_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool AreaPipeline::MayStart() const {
  if (next_ >= count_ || next_ >= taken_ + most_ahead_) return false;
  // The next area to be taken always may; later ones while the bytes allow.
  return next_ == taken_ || bytes_ahead_ < kMostBytesAhead;
}

void AreaPipeline::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    room_.wait(lock, [this] { return stop_ || MayStart(); });
    if (stop_) return;
    const std::size_t index = next_++;
    lock.unlock();
    std::unique_ptr<RefreshedArea> result;
    try {
      result = refresh_(index);
    } catch (...) {
      result = std::make_unique<RefreshedArea>();
      result->error = std::current_exception();
    }
    lock.lock();
    bytes_ahead_ += result->bytes.size();
    results_[index] = std::move(result);
    ready_.notify_all();
  }
}

std::unique_ptr<RefreshedArea> AreaPipeline::TakeNext() {
  std::unique_lock<std::mutex> lock(mutex_);
  ready_.wait(lock, [this] { return results_[taken_] != nullptr; });
  std::unique_ptr<RefreshedArea> result = std::move(results_[taken_++]);
  bytes_ahead_ -= result->bytes.size();
  room_.notify_all();
  return result;
}

}  // namespace kestrane
