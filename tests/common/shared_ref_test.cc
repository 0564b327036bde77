#include "common/shared_ref.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace kestrane {

namespace {

// A class that carries its own count.
struct Counted final : SharedRefCounted {
  explicit Counted(std::atomic<int>* destroyed) : destroyed_(destroyed) {}
  ~Counted() { ++*destroyed_; }
  // Atomic because the thread test lets several threads destroy objects that report to the same
  // counter.
  std::atomic<int>* destroyed_;
  int value = 0;
};

TEST(SharedRef, NullHolderHasNoCount) {
  SharedRef<Counted> empty(nullptr);
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty.use_count(), 0u);
  SharedRef<Counted> copy = empty;
  EXPECT_EQ(copy.use_count(), 0u);
}

TEST(SharedRef, AssignmentReleasesOldAndSharingSameObjectIsNoOp) {
  std::atomic<int> a_gone{0}, b_gone{0};
  SharedRef<Counted> a(new Counted(&a_gone));
  SharedRef<Counted> b(new Counted(&b_gone));
  SharedRef<Counted> a2 = a;
  a2 = a;  // the same object: nothing changes
  EXPECT_EQ(a.use_count(), 2u);
  a2 = b;
  EXPECT_EQ(a.use_count(), 1u);
  EXPECT_EQ(b.use_count(), 2u);
  a = b;
  EXPECT_EQ(a_gone.load(), 1);
  EXPECT_EQ(b.use_count(), 3u);
  a = std::move(a2);
  EXPECT_EQ(b.use_count(), 2u);
  EXPECT_EQ(b_gone.load(), 0);
}

TEST(SharedRef, SharesOneCountAndDestroysOnce) {
  static_assert(sizeof(SharedRef<Counted>) == sizeof(Counted*));
  std::atomic<int> gone{0};
  {
    SharedRef<Counted> first(new Counted(&gone));
    first->value = 7;
    EXPECT_EQ(first.use_count(), 1u);
    SharedRef<Counted> second = first;
    EXPECT_EQ(first.use_count(), 2u);
    second = second;  // the same object: nothing changes
    EXPECT_EQ(second.use_count(), 2u);

    // A copy of the object is an object of its own, whatever the count of
    // the one it was copied from.
    SharedRef<Counted> copy(new Counted(*first));
    EXPECT_EQ(copy->value, 7);
    EXPECT_EQ(copy.use_count(), 1u);
    EXPECT_EQ(first.use_count(), 2u);
    Counted on_stack(*copy);
    on_stack = *first;
    EXPECT_EQ(copy.use_count(), 1u);
    EXPECT_EQ(first.use_count(), 2u);

    SharedRef<Counted> moved = std::move(second);
    EXPECT_FALSE(second);
    EXPECT_EQ(second.use_count(), 0u);
    EXPECT_EQ(first.use_count(), 2u);
    first.Reset();
    EXPECT_EQ(gone.load(), 0);
    EXPECT_EQ(moved.use_count(), 1u);
    copy = moved;
    EXPECT_EQ(gone.load(), 1);  // the copied object, its last holder gone
    EXPECT_EQ(moved.use_count(), 2u);
  }
  EXPECT_EQ(gone.load(), 3);  // with the one on the stack
}

// Threads that copy and drop shares of the same objects at once, the last
// drop on any of them: each object goes exactly once, after every holder.
TEST(SharedRefThreads, SharesDroppedOnManyThreadsDestroyEachObjectOnce) {
  constexpr int kThreads = 8;
  constexpr int kObjects = 64;
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> counted_gone{0};
    std::vector<SharedRef<Counted>> counted;
    for (int i = 0; i < kObjects; ++i) counted.emplace_back(new Counted(&counted_gone));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      std::vector<SharedRef<Counted>> my_counted = counted;
      threads.emplace_back([&ready, my_counted = std::move(my_counted)]() mutable {
        ++ready;
        while (ready.load() < kThreads) {
        }
        for (int pass = 0; pass < 50; ++pass) {
          std::vector<SharedRef<Counted>> more = my_counted;
        }
        my_counted.clear();
      });
    }
    counted.clear();
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counted_gone.load(), kObjects) << "round " << round;
  }
}

}  // namespace

}  // namespace kestrane
