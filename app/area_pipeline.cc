#include "app/area_pipeline.h"

#include <algorithm>
#include <exception>

namespace kestrane {

namespace {

// Each area ahead may hold a temporary file beside its old one, and a
// request to end the run deletes those from a table of a few dozen places.
constexpr std::size_t kMostAhead = 40;
// A few workers still go on past a run of small areas.
constexpr std::size_t kLeastAhead = 8;

}  // namespace

unsigned AreaPipeline::HardwareWorkers() {
  return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t AreaPipeline::DefaultAhead(unsigned workers) {
  return std::clamp<std::size_t>(3 * std::size_t{workers}, kLeastAhead, kMostAhead);
}

AreaPipeline::AreaPipeline(std::size_t first, std::size_t area_count, unsigned workers,
                           std::size_t most_ahead, Refresh refresh)
    : count_(area_count),
      most_ahead_(std::max<std::size_t>(1, most_ahead)),
      refresh_(std::move(refresh)),
      results_(area_count),
      next_(first),
      taken_(first) {
  const std::size_t threads =
      std::min<std::size_t>({workers, first < area_count ? area_count - first : 0, most_ahead_});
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

bool AreaPipeline::MayStart() const { return next_ < count_ && next_ < taken_ + most_ahead_; }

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
    results_[index] = std::move(result);
    ready_.notify_all();
  }
}

std::unique_ptr<RefreshedArea> AreaPipeline::TakeNext() {
  std::unique_lock<std::mutex> lock(mutex_);
  ready_.wait(lock, [this] { return results_[taken_] != nullptr; });
  std::unique_ptr<RefreshedArea> result = std::move(results_[taken_++]);
  room_.notify_all();
  return result;
}

}  // namespace kestrane
