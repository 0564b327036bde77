// Whole label blocks met before: a block is kept from the second time it
// is met; the ids are those the labels get one by one (tidied), equal
// blocks share them, odd blocks are left to the reads of one label at a
// time, and copies read their labels as before.
#include "gff/gff_label_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gff/gff_label.h"
#include "gff/gff_label_table.h"
#include "gff/gff_reader.h"
#include "gff/gff_writer.h"
#include "support/common/temp_dir.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {

namespace {

std::vector<std::uint8_t> Block(const std::vector<std::string>& labels) {
  std::vector<std::uint8_t> block(16 * labels.size(), 0);
  for (std::size_t i = 0; i < labels.size(); ++i)
    std::memcpy(block.data() + 16 * i, labels[i].data(),
                std::min<std::size_t>(16, labels[i].size()));
  return block;
}

std::uint32_t IdOfTidied(const std::vector<std::uint8_t>& block, std::size_t i) {
  char label[16];
  std::memcpy(label, block.data() + 16 * i, 16);
  GffTidyLabel(label);
  return GffLabelTable::Shared().Intern(label);
}

TEST(GffLabelBlocks, IdsAreThoseOfTheTidiedLabelsAndEqualBlocksShareThem) {
  GffLabelBlocks blocks;
  const std::vector<std::uint8_t> block =
      Block({"Tag", std::string("Tag\0junk", 8), "ABCDEFGHIJKLMNOP", "", "LocName"});
  std::vector<std::uint32_t> ids;
  EXPECT_FALSE(blocks.IdsOf(block.data(), 5, &ids));  // met once: only noted
  EXPECT_TRUE(ids.empty());
  ASSERT_TRUE(blocks.IdsOf(block.data(), 5, &ids));
  ASSERT_EQ(ids.size(), 5u);
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], IdOfTidied(block, i)) << i;
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_EQ(ids[3], GffLabelTable::kEmptyLabel);

  // The same bytes elsewhere, and a block one byte apart.
  const std::vector<std::uint8_t> copy = block;
  std::vector<std::uint32_t> again;
  ASSERT_TRUE(blocks.IdsOf(copy.data(), 5, &again));
  EXPECT_EQ(again, ids);
  std::vector<std::uint8_t> other = block;
  other[16 * 4] = 'l';
  EXPECT_FALSE(blocks.IdsOf(other.data(), 5, &again));
  ASSERT_TRUE(blocks.IdsOf(other.data(), 5, &again));
  EXPECT_EQ(again[4], IdOfTidied(other, 4));
  EXPECT_NE(again[4], ids[4]);
  // A block of the first labels only is a block of its own.
  EXPECT_FALSE(blocks.IdsOf(block.data(), 3, &again));
  ASSERT_TRUE(blocks.IdsOf(block.data(), 3, &again));
  EXPECT_EQ(again, std::vector<std::uint32_t>(ids.begin(), ids.begin() + 3));
}

TEST(GffLabelBlocks, BlocksBeyondTheLimitsAreLeftToTheLabelByLabelReads) {
  GffLabelBlocks blocks;
  const std::vector<std::uint32_t> untouched = {7, 8, 9};
  std::vector<std::uint32_t> ids = untouched;
  std::vector<std::string> many;
  for (std::uint32_t i = 0; i <= GffLabelBlocks::kMostLabels; ++i)
    many.push_back("L" + std::to_string(i));
  const std::vector<std::uint8_t> large = Block(many);
  EXPECT_FALSE(blocks.IdsOf(large.data(), GffLabelBlocks::kMostLabels + 1, &ids));
  EXPECT_FALSE(blocks.IdsOf(large.data(), 0, &ids));
  EXPECT_EQ(ids, untouched);
  EXPECT_FALSE(blocks.IdsOf(large.data(), GffLabelBlocks::kMostLabels, &ids));
  EXPECT_TRUE(blocks.IdsOf(large.data(), GffLabelBlocks::kMostLabels, &ids));

  // Once the table is full, new blocks are refused and known ones found.
  std::vector<std::vector<std::uint8_t>> kept;
  for (std::size_t b = 1; b < GffLabelBlocks::kMostBlocks; ++b) {
    kept.push_back(Block({"Block" + std::to_string(b), "Second"}));
    blocks.IdsOf(kept.back().data(), 2, &ids);
    ASSERT_TRUE(blocks.IdsOf(kept.back().data(), 2, &ids)) << b;
  }
  const std::vector<std::uint8_t> one_more = Block({"OneMore", "Second"});
  ids = untouched;
  EXPECT_FALSE(blocks.IdsOf(one_more.data(), 2, &ids));
  EXPECT_FALSE(blocks.IdsOf(one_more.data(), 2, &ids));
  EXPECT_EQ(ids, untouched);
  ASSERT_TRUE(blocks.IdsOf(kept.front().data(), 2, &ids));
  EXPECT_EQ(ids[0], IdOfTidied(kept.front(), 0));
}

TEST(GffLabelBlocks, ThreadsMeetingTheSameBlocksAtOnceGetTheSameIds) {
  GffLabelBlocks blocks;
  constexpr int kThreads = 8;
  constexpr int kBlocks = 40;
  std::vector<std::vector<std::uint8_t>> source;
  for (int b = 0; b < kBlocks; ++b)
    source.push_back(Block({"Shared", "Thread block " + std::to_string(b), "Last"}));
  std::vector<std::vector<std::vector<std::uint32_t>>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < kBlocks; ++n) {
        const int b = (n + 7 * t) % kBlocks;  // each thread in its own order
        std::vector<std::uint32_t> ids;
        // Met twice: kept by then, whoever met it first.
        blocks.IdsOf(source[b].data(), 3, &ids);
        if (!blocks.IdsOf(source[b].data(), 3, &ids)) ids.clear();
        seen[t].resize(kBlocks);
        seen[t][b] = ids;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int b = 0; b < kBlocks; ++b) {
    const std::vector<std::uint32_t> expected = {IdOfTidied(source[b], 0), IdOfTidied(source[b], 1),
                                                 IdOfTidied(source[b], 2)};
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t][b], expected) << t << " " << b;
  }
}

std::vector<std::string> Labels(const GffStructNode& node) {
  std::vector<std::string> labels;
  for (const GffFieldNode& field : node.fields) labels.push_back(field.LabelText());
  return labels;
}

std::vector<std::uint32_t> LabelIds(const GffStructNode& node) {
  std::vector<std::uint32_t> ids;
  for (const GffFieldNode& field : node.fields) ids.push_back(field.LabelId());
  return ids;
}

// A file in memory copies through its whole label block: bytes after a
// label's end and a label no field names change nothing.
TEST(GffLabelBlocks, CopiesOfAFileInMemoryHaveTheLabelsOfCopiesOfTheFile) {
  gfftest::Struct root;
  root.fields = {gfftest::Dword("Id", 1), gfftest::ExoString(std::string("Tag\0junk", 8), "a"),
                 gfftest::ExoString("ABCDEFGHIJKLMNOPQ", "b"), gfftest::Byte("Tag", 2)};
  gfftest::EncodeOptions options;
  options.deduplicate_labels = false;
  const std::vector<std::uint8_t> bytes = gfftest::Encode(root, options);
  TempDir dir;
  const std::string path = dir.Join("file.gff");
  gfftest::WriteFile(path, bytes);
  GffReader mapped(path, nullptr);
  GffReader in_memory(bytes.data(), bytes.size(), nullptr);
  for (int pass = 0; pass < 3; ++pass) {  // the block is kept from the second on
    GffWriter from_file;
    from_file.InitializeFromReader(mapped);
    GffWriter from_memory;
    from_memory.InitializeFromReader(in_memory);
    const std::vector<std::string> expected = {"Id", "Tag", "ABCDEFGHIJKLMNOP", "Tag"};
    EXPECT_EQ(Labels(*from_file.GetRootStruct().node()), expected);
    EXPECT_EQ(Labels(*from_memory.GetRootStruct().node()), expected);
    // The same ids: the second and the last field are the same label.
    const std::vector<std::uint32_t> ids = LabelIds(*from_memory.GetRootStruct().node());
    EXPECT_EQ(ids, LabelIds(*from_file.GetRootStruct().node()));
    EXPECT_EQ(ids[1], ids[3]);
  }
}

}  // namespace

}  // namespace kestrane
