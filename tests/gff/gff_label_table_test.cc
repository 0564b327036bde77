#include "gff/gff_label_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gff/gff_label.h"

namespace kestrane {

namespace {

// A label block as a file stores it: 16 bytes a record, each the given
// bytes (which may go on after a zero) zero padded.
std::vector<char> Records(const std::vector<std::string>& labels) {
  std::vector<char> records(16 * labels.size(), 0);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    std::memcpy(records.data() + 16 * i, labels[i].data(),
                labels[i].size() < 16 ? labels[i].size() : 16);
  }
  return records;
}

// The ids a label at a time, as the text up to each record's first zero.
std::vector<std::uint32_t> OneByOne(GffLabelTable& table, const std::vector<std::string>& labels) {
  std::vector<std::uint32_t> ids;
  for (const std::string& label : labels) {
    char bytes[16];
    GffLabelBytes(label.data(), GffLabelLength(Records({label}).data()), bytes);
    ids.push_back(table.Intern(bytes));
  }
  return ids;
}

// Blocks met once, again and again, and blocks that another one resembles
// (a record's bytes after its zero, the same labels in another order, a
// block that begins another, one label's last byte): each gets the ids of
// its own labels' texts.
TEST(GffLabelTableTest, BlocksMetAgainGetTheIdsOfTheirOwnLabels) {
  const std::string tag_junk("Tag\0junkjunkjun", 16);
  const std::vector<std::vector<std::string>> blocks = {
      {"Tag", "LocName", "TemplateResRef"},
      {"Tag", "LocName", "TemplateResRef"},
      {tag_junk, "LocName", "TemplateResRef"},
      {"LocName", "Tag", "TemplateResRef"},
      {"Tag", "LocName"},
      {"Tag", "LocName", "TemplateResRef"},
      {tag_junk, "LocName", "TemplateResRef"},
      {"Tag", "LocName", "TemplateResRef", "ABCDEFGHIJKLMNOP"},
      {"Tag", "LocName", "TemplateResRef", "ABCDEFGHIJKLMNOQ"},
      {"Tag", "LocName", "TemplateResRef", "ABCDEFGHIJKLMNOQ"},
      {"Tag", "LocName", "TemplateResRef", "ABCDEFGHIJKLMNOP"},
      {"", "Tag", ""},
      {"", "Tag", ""},
  };
  for (int round = 0; round < 3; ++round) {
    GffLabelTable table;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      // The same labels added one by one in the first round, after the
      // blocks in the others, so that the ids differ between tables.
      if (round == 0) OneByOne(table, blocks[b]);
      const std::vector<char> records = Records(blocks[b]);
      std::vector<std::uint32_t> ids(blocks[b].size(), 0xFFFFFFFF);
      table.InternBlock(records.data(), blocks[b].size(), ids.data());
      EXPECT_EQ(ids, OneByOne(table, blocks[b])) << "round " << round << " block " << b;
      for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(table.Text(ids[i]), std::string(blocks[b][i].c_str())) << "block " << b;
      }
    }
  }
}

}  // namespace

}  // namespace kestrane
