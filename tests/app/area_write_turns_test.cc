// One worker that prepares areas ahead writes each area's file only in its
// turn: after the caller has put every earlier area's file in place, while
// the earlier area's flush still overlaps the next area's preparation.
#include "app/area_write_turns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/area_pool.h"

namespace kestrane {

namespace {

class Events {
 public:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
  }
  std::size_t IndexOf(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < events_.size(); ++i)
      if (events_[i] == event) return i;
    return events_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

TEST(AreaWriteTurns, EachAreaWritesOnlyOnceTheAreasBeforeItAreInPlace) {
  constexpr std::size_t kAreas = 30;
  Events events;
  AreaWriteTurns turns;
  {
    AreaPool pool(
        kAreas, 1,
        [&](std::size_t k, AreaRecord*) {
          events.Add("prepared " + std::to_string(k));
          turns.WaitForTurn(k);
          events.Add("written " + std::to_string(k));
          return std::make_unique<PreparedArea>();
        },
        [&](PreparedArea*, AreaRecord*) {
          // A slow device: the next area is prepared meanwhile.
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    for (std::size_t k = 0; k < kAreas; ++k) {
      std::unique_ptr<AreaPool::Area> area = pool.TakeNext();
      ASSERT_FALSE(area->error);
      events.Add("in place " + std::to_string(k));
      turns.Done(k);
    }
  }
  for (std::size_t k = 1; k < kAreas; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GT(events.IndexOf("written " + std::to_string(k)),
              events.IndexOf("in place " + std::to_string(k - 1)));
  }
  // The flushes overlapped the preparations: some area was prepared before
  // the one before it was in place.
  bool overlapped = false;
  for (std::size_t k = 1; k < kAreas; ++k) {
    overlapped |= events.IndexOf("prepared " + std::to_string(k)) <
                  events.IndexOf("in place " + std::to_string(k - 1));
  }
  EXPECT_TRUE(overlapped);
}

// Small areas are prepared whole and written by their flushes, each in its
// turn: the one worker goes on past several areas that wait for the device.
TEST(AreaWriteTurns, WritesInTheFlushesKeepTheTurnsWhileTheWorkerGoesOn) {
  constexpr std::size_t kAreas = 30;
  Events events;
  AreaWriteTurns turns;
  {
    AreaPool pool(
        kAreas, 1,
        [&](std::size_t k, AreaRecord* record) {
          events.Add("prepared " + std::to_string(k));
          record->reason = std::to_string(k);
          return std::make_unique<PreparedArea>();
        },
        [&](PreparedArea*, AreaRecord* record) {
          const std::size_t k = std::stoul(record->reason);
          turns.WaitForTurn(k);
          events.Add("written " + std::to_string(k));
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    const struct StopTurns {
      AreaWriteTurns& turns;
      ~StopTurns() { turns.Stop(); }
    } stop_turns{turns};
    for (std::size_t k = 0; k < kAreas; ++k) {
      std::unique_ptr<AreaPool::Area> area = pool.TakeNext();
      ASSERT_FALSE(area->error);
      events.Add("in place " + std::to_string(k));
      turns.Done(k);
    }
  }
  std::size_t most_ahead = 0;
  for (std::size_t k = 1; k < kAreas; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GT(events.IndexOf("written " + std::to_string(k)),
              events.IndexOf("in place " + std::to_string(k - 1)));
    std::size_t ahead = 0;
    while (k + ahead + 1 < kAreas && events.IndexOf("prepared " + std::to_string(k + ahead + 1)) <
                                         events.IndexOf("in place " + std::to_string(k)))
      ++ahead;
    most_ahead = std::max(most_ahead, ahead);
  }
  EXPECT_GE(most_ahead, 4u);
}

TEST(AreaWriteTurns, AStoppedRunEndsTheWaitsWithoutAWrite) {
  AreaWriteTurns turns;
  turns.Done(0);
  turns.WaitForTurn(1);  // its turn: returns at once
  std::thread waiting([&] { EXPECT_THROW(turns.WaitForTurn(5), std::runtime_error); });
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  turns.Stop();
  waiting.join();
  EXPECT_THROW(turns.WaitForTurn(0), std::runtime_error);
}

}  // namespace

}  // namespace kestrane
