// A TLK talk table: the entry table in memory, texts read on demand.
#ifndef KESTRANE_TLK_TALK_TABLE_H_
#define KESTRANE_TLK_TALK_TABLE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/file_reader.h"
#include "platform/file.h"

namespace kestrane {

class TalkTable {
 public:
  // Throws on failure to open or size the file or read its header.
  explicit TalkTable(const std::string& path);
  virtual ~TalkTable();
  TalkTable(const TalkTable&) = delete;
  TalkTable& operator=(const TalkTable&) = delete;

  // False when |index| is past the table; true with empty text for an entry
  // without text; throws when the text lies outside the file.
  bool GetString(std::uint32_t index, std::string* text);
  std::uint32_t GetStringCount() const;

 private:
  // The file's layout, little-endian.
  struct TlkHeader {
    char file_type[4];
    char file_version[4];
    std::uint32_t language_id;
    std::uint32_t string_count;
    std::uint32_t string_entries_offset;
  };
  struct TlkStringEntry {
    std::uint32_t flags;  // bit 0: the entry has text
    char sound_resref[16];
    std::uint32_t volume_variance;
    std::uint32_t pitch_variance;
    std::uint32_t offset_to_string;  // from string_entries_offset
    std::uint32_t string_size;
    std::uint32_t sound_length;
  };
  static_assert(sizeof(TlkHeader) == 20);
  static_assert(sizeof(TlkStringEntry) == 40);

  void Load(const std::string& path);
  void LoadEntries(std::uint32_t string_count);
  void Close();

  std::string path_;
  platform::OsFile file_ = platform::kInvalidFile;
  FileReader reader_;
  std::uint64_t file_size_ = 0;
  std::uint64_t string_entries_offset_ = 0;
  std::vector<TlkStringEntry> entries_;
};

}  // namespace kestrane

#endif  // KESTRANE_TLK_TALK_TABLE_H_
