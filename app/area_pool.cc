#include "app/area_pool.h"

#include <algorithm>

namespace kestrane {

namespace {

// Each area ahead may hold its new file beside the old one, and a request to
// end the run deletes those files from a table of a few dozen places.
constexpr std::size_t kMostAhead = 48;
// A few workers go on past a run of small areas whose files wait for the
// storage device one after the other.
constexpr std::size_t kLeastAhead = 8;

}  // namespace

unsigned AreaPool::HardwareWorkers() { return std::max(1u, std::thread::hardware_concurrency()); }

AreaPool::AreaPool(std::size_t area_count, unsigned workers, Prepare prepare, Flush flush,
                   std::vector<std::uint64_t> sizes)
    : count_(area_count),
      ahead_(std::clamp<std::size_t>(3 * std::size_t{workers}, kLeastAhead, kMostAhead)),
      in_order_(ahead_),
      prepare_(std::move(prepare)),
      flush_(std::move(flush)),
      areas_(area_count) {
  // A third of those ahead may start early, when there are areas beyond.
  if (sizes.size() == count_ && count_ > ahead_ && ahead_ >= 3) {
    most_early_ = ahead_ / 3;
    in_order_ = ahead_ - most_early_;
    largest_first_.resize(count_);
    for (std::size_t i = 0; i < count_; ++i) largest_first_[i] = i;
    std::stable_sort(largest_first_.begin(), largest_first_.end(),
                     [&sizes](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    started_early_.resize(count_);
  }
  const std::size_t threads = std::min<std::size_t>({workers, area_count, ahead_});
  workers_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  if (!flush_) return;
  flushers_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) flushers_.emplace_back([this] { WaitForDevice(); });
}

AreaPool::~AreaPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  room_.notify_all();
  to_flush_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  for (std::thread& flusher : flushers_) flusher.join();
}

void AreaPool::Work() {
  std::vector<platform::ReplacedFile> releasing;
  for (;;) {
    Area* area = nullptr;
    std::size_t index = 0;
    std::function<void()> chore;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      room_.wait(lock, [this] {
        return stop_ || !to_release_.empty() || !chores_.empty() || MayStartArea();
      });
      if (!to_release_.empty()) {
        releasing.swap(to_release_);
      } else if (MayStartArea() && !stop_) {
        index = StartArea();
        area = areas_[index].get();
        // Taking an area may have made room for two.
        if (MayStartArea()) room_.notify_one();
      } else if (!chores_.empty()) {
        chore = std::move(chores_.back());
        chores_.pop_back();
      } else {
        return;  // stopped
      }
    }
    if (area == nullptr) {
      releasing.clear();
      if (chore) chore();
      continue;
    }
    PrepareInto(index, area);
    // Let go once the area is on its way: the flush need not wait for it.
    std::unique_ptr<GffWriter> tree;
    if (area->prepared) tree = std::move(area->prepared->tree);
    if (flush_ && !area->error) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        flushing_.emplace_back(index, area);
      }
      to_flush_.notify_one();
    } else {
      MarkReady(area);
    }
  }
}

std::size_t AreaPool::EarlyArea() {
  if (early_ahead_ == most_early_) return count_;
  // Passed for good: areas started, and those that start in order (the span
  // only moves on).
  while (largest_next_ < count_) {
    const std::size_t index = largest_first_[largest_next_];
    if (!areas_[index] && index >= taken_ + in_order_) return index;
    ++largest_next_;
  }
  return count_;
}

std::size_t AreaPool::StartArea() {
  std::size_t index = next_;
  if (!MayStartInOrder()) {
    index = EarlyArea();
    started_early_[index] = true;
    ++early_ahead_;
  }
  areas_[index] = std::make_unique<Area>();
  // An area started early may be the first one not started, too.
  while (next_ < count_ && areas_[next_]) ++next_;
  return index;
}

void AreaPool::WaitForDevice() {
  for (;;) {
    Area* area = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      to_flush_.wait(lock, [this] { return stop_ || !flushing_.empty(); });
      if (stop_) return;
      // The earliest first: the caller waits for the areas in order.
      const auto earliest = std::min_element(flushing_.begin(), flushing_.end());
      area = earliest->second;
      flushing_.erase(earliest);
    }
    FlushInto(area);
    MarkReady(area);
  }
}

void AreaPool::MarkReady(Area* area) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    area->ready = true;
  }
  // Only the caller waits for areas.
  ready_.notify_one();
}

void AreaPool::DoLater(std::function<void()> chore) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    chores_.push_back(std::move(chore));
  }
  room_.notify_one();
}

void AreaPool::ReleaseLater(platform::ReplacedFile file) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    to_release_.push_back(std::move(file));
  }
  room_.notify_one();
}

void AreaPool::PrepareInto(std::size_t index, Area* area) {
  ScopedLogCapture capture(&area->log);
  try {
    area->prepared = prepare_(index, &area->record);
  } catch (...) {
    area->error = std::current_exception();
  }
}

void AreaPool::FlushInto(Area* area) {
  ScopedLogCapture capture(&area->log);
  try {
    flush_(area->prepared.get(), &area->record);
  } catch (...) {
    area->error = std::current_exception();
  }
}

std::unique_ptr<AreaPool::Area> AreaPool::PrepareHere(std::size_t index) {
  auto area = std::make_unique<Area>();
  PrepareInto(index, area.get());
  if (flush_ && !area->error) FlushInto(area.get());
  area->ready = true;
  return area;
}

std::unique_ptr<AreaPool::Area> AreaPool::TakeNext() {
  std::unique_ptr<Area> area;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::size_t index = taken_;
    ready_.wait(lock, [&] { return areas_[index] != nullptr && areas_[index]->ready; });
    area = std::move(areas_[index]);
    if (!started_early_.empty() && started_early_[index]) --early_ahead_;
    ++taken_;
  }
  // Room for one more area.
  room_.notify_one();
  return area;
}

}  // namespace kestrane
