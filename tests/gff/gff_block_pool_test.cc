#include "gff/gff_block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace kestrane {

namespace {

// Fills |size| bytes with a value of |tag| and checks them back, so that two
// holders of one slot (or a slot outside the pool's slabs that the heap
// reuses) show.
void Fill(std::uint8_t* block, std::size_t size, std::uint32_t tag) {
  std::memset(block, static_cast<int>(tag % 251), size);
}

bool Holds(const std::uint8_t* block, std::size_t size, std::uint32_t tag) {
  for (std::size_t i = 0; i < size; ++i) {
    if (block[i] != tag % 251) return false;
  }
  return true;
}

// A thread's free slots outlive it: the next thread is served them, each
// once, with nothing from outside the pool among them. Rounds, as what the
// heap writes over a thread's ended storage varies from one to the next.
TEST(GffBlockPoolThreadsTest, SlotsFreedByAThreadThatEndedServeTheNextThread) {
  GffBlockPool& pool = GffBlockPool::Shared();
  // Fewer than a thread keeps for itself, and more than one batch it
  // shares while it runs.
  for (const auto& [size, block_count] :
       {std::pair{16u, 100}, std::pair{24u, 100}, std::pair{32u, 100}, std::pair{48u, 100},
        std::pair{16u, 600}, std::pair{32u, 1100}}) {
    for (int round = 0; round < 40; ++round) {
      std::set<std::uint8_t*> freed;
      std::thread([&] {
        std::vector<std::unique_ptr<int[]>> heap;  // the heap in use beside the pool
        std::vector<std::uint8_t*> blocks;
        for (int i = 0; i < block_count; ++i) {
          blocks.push_back(pool.Allocate(size));
          heap.emplace_back(new int[10]);
        }
        for (std::uint8_t* block : blocks) {
          freed.insert(block);
          pool.Free(block, size);
        }
      }).join();
      ASSERT_EQ(freed.size(), static_cast<std::size_t>(block_count));

      // A new thread has nothing of its own: it takes what the ended one left.
      std::set<std::uint8_t*> reused;
      bool intact = true;
      std::thread([&] {
        std::vector<std::uint8_t*> blocks;
        for (int i = 0; i < block_count; ++i) {
          std::uint8_t* block = pool.Allocate(size);
          Fill(block, size, static_cast<std::uint32_t>(i));
          blocks.push_back(block);
          reused.insert(block);
        }
        for (int i = 0; i < block_count; ++i) {
          intact = intact && Holds(blocks[i], size, static_cast<std::uint32_t>(i));
          pool.Free(blocks[i], size);
        }
      }).join();
      ASSERT_TRUE(intact) << size << "-byte slots, round " << round;
      ASSERT_EQ(reused, freed) << size << "-byte slots, round " << round;
    }
  }
}

// Threads that come and go, each building and dropping blocks of every size
// in bulk (so that batches move through the shared lists) and keeping some
// when they end, as the area workers do with their trees.
TEST(GffBlockPoolThreadsTest, ThreadsThatComeAndGoNeverShareASlot) {
  GffBlockPool& pool = GffBlockPool::Shared();
  const std::size_t sizes[] = {8, 16, 20, 24, 32, 40, 48};
  constexpr int kThreads = 16;
  for (int round = 0; round < 6; ++round) {
    std::vector<int> faults(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        std::vector<std::pair<std::uint8_t*, std::size_t>> blocks;
        for (int pass = 0; pass < 3; ++pass) {
          const int count = 700 + 300 * ((t + pass) % 4);
          for (int i = 0; i < count; ++i) {
            const std::size_t size = sizes[(i + t) % std::size(sizes)];
            std::uint8_t* block = pool.Allocate(size);
            Fill(block, size, static_cast<std::uint32_t>(t * 7919 + blocks.size()));
            blocks.emplace_back(block, size);
          }
          for (std::size_t b = 0; b < blocks.size(); ++b) {
            const auto [block, size] = blocks[b];
            if (!Holds(block, size, static_cast<std::uint32_t>(t * 7919 + b))) ++faults[t];
          }
          // Drops all but a tail the thread still frees into its own lists.
          const std::size_t keep = pass == 2 ? 0 : blocks.size() / 3;
          while (blocks.size() > keep) {
            pool.Free(blocks.back().first, blocks.back().second);
            blocks.pop_back();
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t)
      EXPECT_EQ(faults[t], 0) << "round " << round << " thread " << t;
  }
}

}  // namespace

}  // namespace kestrane
