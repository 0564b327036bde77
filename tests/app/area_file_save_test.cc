// An area's new file made in memory ahead of its write: the file written
// from those bytes is the one the tree makes, with the same warnings; the
// bytes count against the run's allowance until they are written or the
// file goes unwritten; and a file that does not fit what is left of the
// allowance is left for the tree's own write.
#include "app/area_file_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/memory_allowance.h"
#include "gff/gff_writer.h"
#include "support/common/capture_output.h"
#include "support/common/temp_dir.h"

namespace kestrane {

namespace {

constexpr std::size_t kAllowance = 1u << 20;

class PendingAreaFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GffWriterStruct root = writer_.GetRootStruct();
    bool created = false;
    GffFieldNode& big = root.FindOrAddField(kGffVoid, "Big", &created);
    big.SetFlags(FieldHasData | FieldIsComplex);
    big.ResizeData(5000);
    root.FindOrAddField(kGffDword, "Small", &created).ResizeData(4);
    for (const char* name : {"made_ahead.git", "written.git"})
      testfs::WriteFile(dir_.Join(name), std::string("old contents"));
  }

  GffWriter writer_;
  TempDir dir_;
  CaptureOutput log_;
  MemoryAllowance allowance_{kAllowance};
};

TEST_F(PendingAreaFileTest, BytesMadeAheadWriteTheTreesFileAndThenGoBackToTheAllowance) {
  {
    PendingAreaFile written;
    ASSERT_TRUE(written.Write(writer_, dir_.Join("written.git"), &log_));
    ASSERT_TRUE(written.Replace(&log_));
  }
  PendingAreaFile ahead;
  ASSERT_TRUE(ahead.SerializeAhead(writer_, &allowance_));
  const std::vector<std::uint8_t> expected = testfs::ReadFile(dir_.Join("written.git"));
  EXPECT_EQ(allowance_.left(), kAllowance - expected.size());
  ASSERT_TRUE(ahead.WriteSerialized(dir_.Join("made_ahead.git"), &log_));
  EXPECT_EQ(allowance_.left(), kAllowance);
  ASSERT_TRUE(ahead.Flush(&log_));
  ASSERT_TRUE(ahead.Replace(&log_));
  EXPECT_EQ(testfs::ReadFile(dir_.Join("made_ahead.git")), expected);
  EXPECT_EQ(log_.All(), "");
}

TEST_F(PendingAreaFileTest, FileThatDoesNotFitIsLeftForTheTreesWrite) {
  MemoryAllowance small(100);
  PendingAreaFile file;
  EXPECT_FALSE(file.SerializeAhead(writer_, &small));
  EXPECT_EQ(small.left(), 100u);
  // What is left shrinks as files are made ahead.
  PendingAreaFile first;
  ASSERT_TRUE(first.SerializeAhead(writer_, &allowance_));
  MemoryAllowance exactly(kAllowance - allowance_.left());
  PendingAreaFile fits;
  EXPECT_TRUE(fits.SerializeAhead(writer_, &exactly));
  PendingAreaFile second;
  EXPECT_FALSE(second.SerializeAhead(writer_, &exactly));
  EXPECT_EQ(exactly.left(), 0u);
}

TEST_F(PendingAreaFileTest, UnwrittenOrRefusedBytesGoBackToTheAllowance) {
  {
    PendingAreaFile never_written;
    ASSERT_TRUE(never_written.SerializeAhead(writer_, &allowance_));
    EXPECT_LT(allowance_.left(), kAllowance);
  }
  EXPECT_EQ(allowance_.left(), kAllowance);

  // A read-only area file: the same warning as the tree's write gives.
  const std::string target = dir_.Join("made_ahead.git");
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  PendingAreaFile from_tree;
  EXPECT_FALSE(from_tree.Write(writer_, target, &log_));
  const std::string tree_warning = log_.All();
  log_.lines.clear();
  PendingAreaFile ahead;
  ASSERT_TRUE(ahead.SerializeAhead(writer_, &allowance_));
  EXPECT_FALSE(ahead.WriteSerialized(target, &log_));
  EXPECT_EQ(allowance_.left(), kAllowance);
  EXPECT_NE(tree_warning.find("WARNING: Failed to write area instance file '"), std::string::npos);
  EXPECT_EQ(log_.All(), tree_warning);
  const std::string old_contents = "old contents";
  EXPECT_EQ(testfs::ReadFile(target),
            std::vector<std::uint8_t>(old_contents.begin(), old_contents.end()));
}

}  // namespace

}  // namespace kestrane
