// The worker pool: areas are handed over in order whatever order the
// workers finish them in, each after its flush, with what the flush logged
// after what the preparation logged; the chores handed to the workers are
// all done, once, by the time the pool is gone.
#include "app/area_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/common/capture_output.h"

namespace kestrane {

namespace {

TEST(AreaPool, AreasComeInOrderAndEveryChoreRunsOnceBeforeThePoolIsGone) {
  for (const unsigned workers : {1u, 3u, 16u}) {
    SCOPED_TRACE(workers);
    constexpr std::size_t kAreas = 40;
    constexpr int kChores = 100;
    std::vector<std::atomic<int>> runs(kChores);
    std::vector<int> handed(kChores, 0);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> on_caller{0};
    {
      AreaPool pool(kAreas, workers, [](std::size_t k, AreaRecord* record) {
        // Later areas finish first.
        std::this_thread::sleep_for(std::chrono::microseconds(50 * (kAreas - k)));
        record->reason = std::to_string(k);
        return std::unique_ptr<PreparedArea>();
      });
      for (std::size_t k = 0; k < kAreas; ++k) {
        std::unique_ptr<AreaPool::Area> area = pool.TakeNext();
        EXPECT_EQ(area->record.reason, std::to_string(k));
        // Chores handed over while areas are still being prepared, and after.
        if (k % 10 == 0 || k == kAreas - 1) {
          for (int c = static_cast<int>(k); c < kChores; c += 7) {
            ++handed[c];
            pool.DoLater([&runs, &on_caller, caller, c] {
              if (std::this_thread::get_id() == caller) ++on_caller;
              ++runs[c];
            });
          }
        }
      }
    }
    for (int c = 0; c < kChores; ++c) EXPECT_EQ(runs[c], handed[c]) << "chore " << c;
    EXPECT_EQ(on_caller, 0);
  }
}

// Flushes finish in any order, on threads of their own; an area is handed
// over only once flushed, its flush's lines after its preparation's, and a
// flush that throws hands the area over with the error.
TEST(AreaPool, AreasAreHandedOverFlushedWithTheFlushLinesLast) {
  for (const unsigned workers : {1u, 4u, 16u}) {
    SCOPED_TRACE(workers);
    constexpr std::size_t kAreas = 30;
    constexpr std::size_t kFailing = 17;
    CaptureOutput sink;
    std::atomic<int> flushes{0};
    {
      AreaPool pool(
          kAreas, workers,
          [&sink](std::size_t k, AreaRecord* record) {
            sink.WriteText("prepared %s\n", std::to_string(k).c_str());
            record->reason = std::to_string(k);
            return std::make_unique<PreparedArea>();
          },
          [&sink, &flushes](PreparedArea* prepared, AreaRecord* record) {
            ASSERT_NE(prepared, nullptr);
            const std::size_t k = std::stoul(record->reason);
            // Earlier areas wait longer on the device.
            std::this_thread::sleep_for(std::chrono::microseconds(40 * (kAreas - k)));
            sink.WriteText("flushed %s\n", std::to_string(k).c_str());
            ++flushes;
            prepared->flushed = true;
            if (k == kFailing) throw std::runtime_error("device gone");
          });
      for (std::size_t k = 0; k < kAreas; ++k) {
        std::unique_ptr<AreaPool::Area> area = pool.TakeNext();
        EXPECT_EQ(area->record.reason, std::to_string(k));
        ASSERT_NE(area->prepared, nullptr);
        EXPECT_TRUE(area->prepared->flushed) << k;
        EXPECT_EQ(area->error != nullptr, k == kFailing) << k;
        area->log.WriteTo(&sink);
      }
    }
    EXPECT_EQ(flushes, static_cast<int>(kAreas));
    std::string expected;
    for (std::size_t k = 0; k < kAreas; ++k)
      expected += "prepared " + std::to_string(k) + "\nflushed " + std::to_string(k) + "\n";
    EXPECT_EQ(sink.All(), expected);
  }
}

// Given the areas' sizes, a worker with nothing in order to start starts
// the largest area further on: here the first area is held until the
// largest one has started. Every area is still prepared once and handed over
// in order, and an area that fails is handed over with its error in its
// place.
TEST(AreaPool, WithSizesTheLargestAreasStartEarlyAndAllComeInOrder) {
  constexpr std::size_t kAreas = 60;
  constexpr std::size_t kLargest = 50;
  constexpr std::size_t kFailing = 23;
  std::vector<std::uint64_t> sizes(kAreas);
  for (std::size_t k = 0; k < kAreas; ++k) sizes[k] = 1000 + (k * 37) % 500;
  sizes[kLargest] = 1000000;
  sizes[kLargest - 10] = 900000;
  for (const unsigned workers : {2u, 3u, 16u}) {
    SCOPED_TRACE(workers);
    std::vector<std::atomic<int>> prepared(kAreas);
    std::mutex mutex;
    std::condition_variable started;
    bool largest_started = false;
    bool largest_before_first = false;
    {
      AreaPool pool(
          kAreas, workers,
          [&](std::size_t k, AreaRecord* record) {
            ++prepared[k];
            std::unique_lock<std::mutex> lock(mutex);
            if (k == kLargest) {
              largest_started = true;
              started.notify_all();
            } else if (k == 0) {
              largest_before_first =
                  started.wait_for(lock, std::chrono::seconds(20), [&] { return largest_started; });
            }
            record->reason = std::to_string(k);
            if (k == kFailing) throw std::runtime_error("damaged");
            return std::unique_ptr<PreparedArea>();
          },
          nullptr, sizes);
      for (std::size_t k = 0; k < kAreas; ++k) {
        std::unique_ptr<AreaPool::Area> area = pool.TakeNext();
        EXPECT_EQ(area->record.reason, std::to_string(k));
        EXPECT_EQ(area->error != nullptr, k == kFailing) << k;
      }
    }
    EXPECT_TRUE(largest_before_first);
    for (std::size_t k = 0; k < kAreas; ++k) EXPECT_EQ(prepared[k], 1) << "area " << k;
  }
}

}  // namespace

}  // namespace kestrane
