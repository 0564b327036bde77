// The label table is shared by writer trees built on several threads at
// once; each tree's blocks are its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gff/gff_label_table.h"
#include "gff/gff_reader.h"
#include "gff/gff_write_context.h"
#include "gff/gff_writer.h"
#include "support/gff/gff_encoder.h"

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

// Trees built, edited, written and dropped on several threads at once,
// each thread with trees of its own and one handed over to another thread
// to finish: every written file is the canonical form of what was read,
// whatever the other threads do with their trees at the same time.
TEST(GffSharedTablesTest, TreesOnManyThreadsKeepTheirOwnBlocks) {
  std::vector<gfftest::Field> fields;
  for (int i = 0; i < 60; ++i) {
    gfftest::Struct element;
    element.type = static_cast<std::uint32_t>(i);
    element.fields = {gfftest::ExoString("Name", "element number " + std::to_string(i)),
                      gfftest::Int("Value", i)};
    fields.push_back(gfftest::ExoString("Text" + std::to_string(i), std::string(i, 'x')));
    fields.push_back(gfftest::ListField("List" + std::to_string(i), {element, element}));
  }
  gfftest::Struct root;
  root.type = 0xFFFFFFFF;
  root.fields = fields;
  const std::vector<std::uint8_t> file = gfftest::Encode(root);
  auto write = [](GffWriter& writer) {
    std::vector<std::uint8_t> bytes;
    GffWriteContext context(&bytes);
    writer.Write(context, 0, kWriteFlagSequentialize);
    return bytes;
  };
  // Edits that give blocks back and take them again.
  auto edit = [](const GffReader& reader, GffWriter* writer) {
    writer->InitializeFromReader(reader);
    GffWriterStruct top = writer->GetRootStruct();
    top.DeleteField("Text30");
    top.ReplaceFields(reader.GetRootStruct(), {"List7"});
  };
  std::vector<std::uint8_t> edited;
  {
    GffReader reader(file.data(), file.size(), nullptr);
    GffWriter writer;
    edit(reader, &writer);
    edited = write(writer);
    ASSERT_NE(edited, file);
  }
  std::vector<std::unique_ptr<GffWriter>> handed_over(kThreads);
  std::vector<int> mismatches(kThreads, 0);
  auto build = [&](int t) {
    GffReader reader(file.data(), file.size(), nullptr);
    for (int round = 0; round < 20; ++round) {
      GffWriter writer;
      edit(reader, &writer);
      if (write(writer) != edited) ++mismatches[t];
    }
    handed_over[t] = std::make_unique<GffWriter>();
    handed_over[t]->InitializeFromReader(reader);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(build, t);
  for (std::thread& thread : threads) thread.join();
  threads.clear();
  // Each tree is finished and dropped by another thread than its own.
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::unique_ptr<GffWriter> writer = std::move(handed_over[(t + 1) % kThreads]);
      if (write(*writer) != file) ++mismatches[t];
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace

}  // namespace kestrane
