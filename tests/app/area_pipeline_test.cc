// The area pipeline hands every area's result over once, in order, from the
// first area asked for, whatever the number of workers; never starts more
// areas ahead of the one taken next than it may; and keeps what a refresh
// threw in its result.
#include "app/area_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrane {

namespace {

TEST(AreaPipeline, ResultsComeOnceInOrderWithinTheLookAhead) {
  struct Case {
    std::size_t first;
    std::size_t count;
    unsigned workers;
    std::size_t most_ahead;
  };
  const Case cases[] = {{0, 1, 1, 2},     {0, 40, 1, 8}, {0, 200, 7, 21},
                        {13, 60, 16, 48}, {5, 5, 4, 8},  {0, 30, 32, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.workers) + " workers from " + std::to_string(c.first));
    std::atomic<std::size_t> taken{c.first};
    std::atomic<bool> too_far{false};
    std::vector<std::atomic<int>> refreshed(c.count);
    {
      AreaPipeline pipeline(c.first, c.count, c.workers, c.most_ahead, [&](std::size_t index) {
        // The pipeline counts an area taken as TakeNext returns it; the
        // test counts it a moment later.
        if (index >= taken.load() + 1 + c.most_ahead) too_far = true;
        ++refreshed[index];
        auto area = std::make_unique<RefreshedArea>();
        area->record.resref = std::to_string(index);
        return area;
      });
      for (std::size_t k = c.first; k < c.count; ++k) {
        const std::unique_ptr<RefreshedArea> area = pipeline.TakeNext();
        EXPECT_EQ(area->record.resref, std::to_string(k));
        taken = k + 1;
      }
    }
    EXPECT_FALSE(too_far) << "an area started beyond the look-ahead";
    for (std::size_t k = 0; k < c.count; ++k)
      EXPECT_EQ(refreshed[k].load(), k < c.first ? 0 : 1) << "area " << k;
  }
}

TEST(AreaPipeline, WhatARefreshThrowsIsItsResultsErrorAndTheOthersGoOn) {
  AreaPipeline pipeline(0, 6, 3, 8, [](std::size_t index) -> std::unique_ptr<RefreshedArea> {
    if (index == 2) throw std::runtime_error("Unrecognized GFF version.");
    return std::make_unique<RefreshedArea>();
  });
  for (std::size_t k = 0; k < 6; ++k) {
    const std::unique_ptr<RefreshedArea> area = pipeline.TakeNext();
    ASSERT_EQ(area->error != nullptr, k == 2) << "area " << k;
    if (area->error) {
      try {
        std::rethrow_exception(area->error);
      } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unrecognized GFF version.");
      }
    }
  }
}

TEST(AreaPipeline, GoingAwayEarlyStopsTheWorkersAndDropsTheRest) {
  std::atomic<int> refreshed{0};
  {
    AreaPipeline pipeline(0, 1000, 4, 8, [&](std::size_t) {
      ++refreshed;
      return std::make_unique<RefreshedArea>();
    });
    pipeline.TakeNext();
  }
  EXPECT_LE(refreshed.load(), 1 + 8);
}

}  // namespace

}  // namespace kestrane
