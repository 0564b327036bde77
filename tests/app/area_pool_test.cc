// The worker pool: areas are handed over in order whatever order the
// workers finish them in, and the chores and files handed to the workers
// are all dealt with, once, by the time the pool is gone.
#include "app/area_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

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

}  // namespace
