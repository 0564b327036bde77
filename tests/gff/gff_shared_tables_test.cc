// The label table and the block pool are shared by writer trees built on
// several threads at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gff/gff_block_pool.h"
#include "gff/gff_label_table.h"

namespace kestrane {

namespace {

constexpr int kThreads = 8;

void LabelBytes(const std::string& text, char label[16]) {
  std::memset(label, 0, 16);
  std::memcpy(label, text.data(), text.size() < 16 ? text.size() : 16);
}

// Threads intern labels they share and labels of their own, enough of them
// to grow the table while the others look labels up, one by one or a block
// at a time; every label ends up with one id, and every id names its label.
TEST(GffSharedTablesTest, LabelsInternedOnManyThreadsGetOneIdEach) {
  GffLabelTable table;
  constexpr int kShared = 500;
  constexpr int kOwn = 3000;
  std::vector<std::vector<std::uint32_t>> shared_ids(kThreads);
  std::vector<std::vector<std::uint32_t>> own_ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &table, &shared_ids, &own_ids] {
      char label[16];
      for (int i = 0; i < kOwn; ++i) {
        LabelBytes("mt_shared_" + std::to_string((i + t * 61) % kShared), label);
        table.Intern(label);
        LabelBytes("mt_own_" + std::to_string(t) + "_" + std::to_string(i), label);
        own_ids[t].push_back(table.Intern(label));
      }
      std::vector<char> block(16 * kShared);
      for (int i = 0; i < kShared; ++i) {
        LabelBytes("mt_shared_" + std::to_string(i), block.data() + 16 * i);
        if (t % 2 == 0) shared_ids[t].push_back(table.Intern(block.data() + 16 * i));
      }
      if (t % 2 == 1) {
        shared_ids[t].resize(kShared);
        table.InternBlock(block.data(), kShared, shared_ids[t].data());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  char label[16];
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(shared_ids[t], shared_ids[0]) << "thread " << t;
    for (int i = 0; i < kOwn; ++i) {
      LabelBytes("mt_own_" + std::to_string(t) + "_" + std::to_string(i), label);
      ASSERT_EQ(std::memcmp(table.Bytes(own_ids[t][i]), label, 16), 0);
      std::uint32_t id = 0;
      ASSERT_TRUE(table.Find(label, &id));
      ASSERT_EQ(id, own_ids[t][i]);
    }
  }
}

// Blocks allocated on one thread and freed on another are handed out again
// without ever being handed out twice at once.
TEST(GffSharedTablesTest, BlocksFreedOnOtherThreadsAreNeverHandedOutTwice) {
  GffBlockPool& pool = GffBlockPool::Shared();
  const std::size_t sizes[] = {8, 16, 20, 24, 32};
  constexpr int kBlocks = 4000;
  std::vector<std::vector<std::uint8_t*>> made(kThreads);
  auto fill = [&](int t, int round) {
    made[t].clear();
    for (int i = 0; i < kBlocks; ++i) {
      const std::size_t size = sizes[i % 5];
      std::uint8_t* block = pool.Allocate(size);
      std::memset(block, (t * 31 + round) & 0xFF, size);
      made[t].push_back(block);
    }
  };
  auto check_and_free = [&](int owner, int round) {
    for (int i = 0; i < kBlocks; ++i) {
      const std::size_t size = sizes[i % 5];
      std::uint8_t* block = made[owner][i];
      for (std::size_t b = 0; b < size; ++b) {
        if (block[b] != ((owner * 31 + round) & 0xFF)) {
          ADD_FAILURE() << "block shared between threads";
          return;
        }
      }
      pool.Free(block, size);
    }
  };
  for (int round = 0; round < 4; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(fill, t, round);
    for (std::thread& thread : threads) thread.join();
    threads.clear();
    // Each thread frees the blocks of the next one.
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back(check_and_free, (t + 1) % kThreads, round);
    for (std::thread& thread : threads) thread.join();
  }
}

}  // namespace

}  // namespace kestrane
