#include "tlk/talk_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/exception.h"
#include "support/common/failure_of.h"
#include "support/common/special_files.h"
#include "support/common/temp_dir.h"
#include "support/tlk/tlk_encoder.h"

namespace kestrane {

namespace {

using tlktest::Entry;

// Returns the path so that the call can stand directly in the table's constructor.
std::string WriteTable(const TempDir& dir, const std::vector<std::uint8_t>& bytes,
                       const std::string& name = "dialog.tlk") {
  const std::string path = dir.Join(name);
  testfs::WriteFile(path, bytes);
  return path;
}

// The message of the error |action| throws, "no error" if none.
template <class Error>
std::string ErrorText(const std::function<void()>& action) {
  // Only Error is caught; an exception of an unrelated type escapes and fails the test, so the
  // type is checked together with the message.
  try {
    action();
  } catch (const Error& error) {
    return error.what();
  }
  return "no error";
}

TEST(TalkTableLookup, AnswersByIndexFlagsAndSize) {
  TempDir dir;
  const std::vector<Entry> entries = {
      {1, "Hello"},
      {0, "hidden text"},  // no text flag: empty, whatever StringSize says
      {1, ""},
      {0xFFFFFFFF, "other flag bits ignored"},
      {2, "bit 1 alone is no text"},
      {1, std::string("with\0zero", 9)},
      {1, "Last"},
  };
  TalkTable table(WriteTable(dir, tlktest::Encode(entries)));
  ASSERT_EQ(table.GetStringCount(), entries.size());

  // nullptr marks the text with an embedded zero, which a C string would cut to "with"; the loop
  // compares that one with the entry itself.
  const char* expected[] = {"Hello", "", "", "other flag bits ignored", "", nullptr, "Last"};
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    // Preset so that a lookup that leaves the string alone is noticed where empty text is
    // expected.
    std::string text = "stale";
    ASSERT_TRUE(table.GetString(i, &text));
    EXPECT_EQ(text, expected[i] ? std::string(expected[i]) : entries[i].text);
  }
  // The first index past the end, here 7, and the largest possible one.
  for (std::uint32_t past : {static_cast<std::uint32_t>(entries.size()), 0xFFFFFFFFu}) {
    std::string text = "stale";
    EXPECT_FALSE(table.GetString(past, &text));
    EXPECT_EQ(text, "");
  }
}

TEST(TalkTableLookup, RepeatedAndOutOfOrderLookupsReadTheRightText) {
  TempDir dir;
  std::vector<std::string> strings;
  for (int i = 0; i < 3000; ++i) strings.push_back("string number " + std::to_string(i));
  TalkTable table(WriteTable(dir, tlktest::Encode(strings)));
  ASSERT_EQ(table.GetStringCount(), 3000u);
  std::string text;
  // Jumps back and forth and repeats indexes, so a lookup that relied on where the previous read
  // ended would return the wrong text.
  for (std::uint32_t i : {2999u, 0u, 1500u, 1u, 2999u, 1500u}) {
    ASSERT_TRUE(table.GetString(i, &text));
    EXPECT_EQ(text, strings[i]);
  }
}

TEST(TalkTableLookup, HeaderTagsAndLanguageAreNotExamined) {
  TempDir dir;
  tlktest::EncodeOptions options;
  // All three values differ from the encoder's defaults, yet the table must open and answer as
  // usual.
  options.file_type = "GFF ";
  options.file_version = "V9.9";
  options.language_id = 0xDEADBEEF;
  TalkTable table(WriteTable(dir, tlktest::Encode({Entry{1, "accepted"}}, options)));
  std::string text;
  ASSERT_TRUE(table.GetString(0, &text));
  EXPECT_EQ(text, "accepted");
}

TEST(TalkTableLookup, EmptyTextNeverTouchesTheFile) {
  TempDir dir;
  // Each entry has one reason to be empty: entry 0 has the text flag but size 0, entry 1 has size
  // 1 but no flag.
  std::vector<std::uint8_t> bytes = tlktest::Encode({Entry{1, ""}, Entry{0, "x"}});
  // Offsets far outside the file: only a read would notice.
  tlktest::PutU32(&bytes, tlktest::RecordOffset(0) + tlktest::kRecordOffsetToString, 0xFFFFFFF0);
  tlktest::PutU32(&bytes, tlktest::RecordOffset(1) + tlktest::kRecordOffsetToString, 0xFFFFFFF0);
  TalkTable table(WriteTable(dir, bytes));
  std::string text;
  EXPECT_TRUE(table.GetString(0, &text));
  EXPECT_TRUE(table.GetString(1, &text));
  EXPECT_EQ(text, "");
}

TEST(TalkTableLookup, TextOutsideTheFileThrowsTheReaderFailure) {
  TempDir dir;
  const std::vector<Entry> entries = {{1, "abcd"}, {1, "efgh"}};
  const std::vector<std::uint8_t> good = tlktest::Encode(entries);
  // Two records put the text area at 20 + 2 * 40 = 100, and eight bytes of text make the file 108
  // bytes long.
  const std::uint32_t text_area = static_cast<std::uint32_t>(tlktest::RecordOffset(2));
  const std::uint32_t file_size = static_cast<std::uint32_t>(good.size());

  // The offsets count from byte 100. Offset 8 lands on 108, where seeking works but one byte
  // cannot be read; offset 5 with size 4 would end at 109. Only the far offset must already fail
  // in the seek.
  struct Case {
    const char* what;
    std::uint32_t offset_to_string;
    std::uint32_t string_size;
    const char* error;
  } cases[] = {
      {"starts at the end", file_size - text_area, 1, "ReadFile( Read String ) failed."},
      {"starts far past the end", 0x7FFFFFFF, 4, "SeekOffset( Seek to String ) failed."},
      {"runs one byte past the end", 5, 4, "ReadFile( Read String ) failed."},
      {"claims 4 GiB", 0, 0xFFFFFFFF, "ReadFile( Read String ) failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from the intact bytes each time and damages record 1 only, so record 0 can show that
    // the table still works.
    std::vector<std::uint8_t> bytes = good;
    tlktest::PutU32(&bytes, tlktest::RecordOffset(1) + tlktest::kRecordOffsetToString,
                    c.offset_to_string);
    tlktest::PutU32(&bytes, tlktest::RecordOffset(1) + tlktest::kRecordStringSize, c.string_size);
    TalkTable table(WriteTable(dir, bytes, "broken.tlk"));
    std::string text;
    EXPECT_EQ(ErrorText<std::runtime_error>([&] { table.GetString(1, &text); }), c.error);
    // The table stays usable after a failed lookup.
    ASSERT_TRUE(table.GetString(0, &text));
    EXPECT_EQ(text, "abcd");
  }

  // The text ending exactly at the end of the file is still read.
  std::vector<std::uint8_t> bytes = good;
  // 100 + 4 + 4 = 108, exactly the file size; the bound must not be off by one.
  tlktest::PutU32(&bytes, tlktest::RecordOffset(1) + tlktest::kRecordOffsetToString, 4);
  TalkTable table(WriteTable(dir, bytes, "edge.tlk"));
  std::string text;
  ASSERT_TRUE(table.GetString(1, &text));
  EXPECT_EQ(text, "efgh");
}

TEST(TalkTableLookup, FileShrunkUnderTheTableGivesTheInPageError) {
  TempDir dir;
  const std::string path = WriteTable(dir, tlktest::Encode({Entry{1, "vanishing"}}));
  TalkTable table(path);
  // Shrunk only after the constructor has succeeded, so the failure has to come from the lookup.
  std::filesystem::resize_file(path, 0);
  std::string text;
  EXPECT_EQ(ErrorText<std::runtime_error>([&] { table.GetString(0, &text); }),
            "In-page I/O error accessing file");
}

TEST(TalkTableLookup, StringEntriesOffsetIsAddedIn64Bits) {
  TempDir dir;
  tlktest::EncodeOptions options;
  options.string_entries_offset = 0xFFFFFFFF;
  std::vector<std::uint8_t> bytes = tlktest::Encode({Entry{1, "abc"}}, options);
  // 0xFFFFFFFF + 0x21 would wrap to 0x20 in 32 bits, inside the file.
  tlktest::PutU32(&bytes, tlktest::RecordOffset(0) + tlktest::kRecordOffsetToString, 0x21);
  TalkTable table(WriteTable(dir, bytes));
  std::string text;
  // The file is 20 + 40 + 3 = 63 bytes. The full sum 0x100000020 lies far past it, while a wrapped
  // sum would read three bytes from inside the record without an error.
  EXPECT_EQ(ErrorText<std::runtime_error>([&] { table.GetString(0, &text); }),
            "SeekOffset( Seek to String ) failed.");
}

TEST(TalkTableEmpty, CountWhoseRecordsCannotBeAddressedGivesAnEmptyTable) {
  TempDir dir;
  // 40 * 107374182 + 20 is the first count past 32 bits.
  tlktest::EncodeOptions options;
  // 40 * 107374182 + 20 = 4294967300, four more than 2^32. One whole record is in the file, but
  // the table must come out empty, not cut down to that record.
  options.string_count = 107374182;
  TalkTable table(WriteTable(dir, tlktest::Encode({Entry{1, "unreachable"}}, options)));
  EXPECT_EQ(table.GetStringCount(), 0u);
  std::string text = "stale";
  EXPECT_FALSE(table.GetString(0, &text));
  EXPECT_EQ(text, "");
}

TEST(TalkTableOpen, AnythingButARegularFileIsRefusedWithoutWaiting) {
  // A named pipe no one writes to used to be opened and waited on.
  TempDir dir;
  for (const testfs::SpecialFile& special : testfs::MakeSpecialFiles(dir, "dialog.tlk")) {
    SCOPED_TRACE(special.kind);
    // The failure must come from the constructor, with the same message for each kind of special
    // file.
    EXPECT_EQ(FailureOf([&] { TalkTable table(special.path); }), "base: Failed to open TLK file.");
  }
}

TEST(TalkTableOverrun, LoadsOnlyTheRecordsInsideTheFile) {
  TempDir dir;
  const std::vector<Entry> entries = {{1, "one"}, {1, "two"}, {1, "three"}};
  // 11 bytes of text: too few to be taken for a fourth record.
  struct Case {
    const char* what;
    std::uint32_t string_count;
  } cases[] = {
      {"slightly too many", 4},
      {"far too many", 1000000},
      {"largest addressable count", 107374181},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tlktest::EncodeOptions options;
    options.string_count = c.string_count;
    TalkTable table(WriteTable(dir, tlktest::Encode(entries, options)));
    // The file is 20 + 3 * 40 + 11 = 151 bytes; the 131 after the header hold three whole records,
    // whatever count is stated.
    ASSERT_EQ(table.GetStringCount(), 3u);
    std::string text;
    ASSERT_TRUE(table.GetString(2, &text));
    EXPECT_EQ(text, "three");
    // Index 3 is below the stated count but past the loaded records, so it is a plain miss and not
    // a read error.
    EXPECT_FALSE(table.GetString(3, &text));
  }
}

TEST(TalkTableOverrun, TruncatedFileKeepsItsWholeRecords) {
  TempDir dir;
  std::vector<std::uint8_t> bytes = tlktest::Encode({Entry{1, "a"}, Entry{1, "b"}, Entry{1, "c"}});
  // Cut inside record 2: records 0 and 1 remain whole, their texts are gone.
  bytes.resize(tlktest::RecordOffset(2) + 10);
  TalkTable table(WriteTable(dir, bytes));
  ASSERT_EQ(table.GetStringCount(), 2u);
  std::string text;
  EXPECT_FALSE(table.GetString(2, &text));
  // Record 0 was loaded, but its text would start at 140, past the end of the cut file.
  EXPECT_EQ(ErrorText<std::runtime_error>([&] { table.GetString(0, &text); }),
            "SeekOffset( Seek to String ) failed.");
}

TEST(TalkTableOpen, FailuresCarryTheirMessages) {
  TempDir dir;
  // A missing file and a directory give the same BaseException, whereas a short header below gives
  // a runtime_error naming the read.
  EXPECT_EQ(ErrorText<BaseException>([&] { TalkTable table(dir.Join("missing.tlk")); }),
            "Failed to open TLK file.");
  EXPECT_EQ(ErrorText<BaseException>([&] { TalkTable table(dir.path()); }),
            "Failed to open TLK file.");

  // The vector type is spelled out because bare braces would fit both one-argument overloads of
  // Encode.
  const std::vector<std::uint8_t> header = tlktest::Encode(std::vector<std::string>{});
  ASSERT_EQ(header.size(), tlktest::kHeaderSize);
  // Nothing, a single byte, and 19 bytes, one short of a full header.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, tlktest::kHeaderSize - 1}) {
    SCOPED_TRACE(size);
    const std::vector<std::uint8_t> shortened(header.begin(), header.begin() + size);
    const std::string path = WriteTable(dir, shortened, "short.tlk");
    EXPECT_EQ(ErrorText<std::runtime_error>([&] { TalkTable table(path); }),
              "ReadFile( Header ) failed.");
  }

  // A header alone is a valid, empty table.
  TalkTable table(WriteTable(dir, header, "header_only.tlk"));
  EXPECT_EQ(table.GetStringCount(), 0u);
}

}  // namespace

}  // namespace kestrane
