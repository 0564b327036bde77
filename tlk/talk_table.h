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
  struct TLK_HEADER {
    char FileType[4];
    char FileVersion[4];
    std::uint32_t LanguageID;
    std::uint32_t StringCount;
    std::uint32_t StringEntriesOffset;
  };
  struct TLK_STRING_ENTRY {
    std::uint32_t Flags;  // bit 0: the entry has text
    char SoundResRef[16];
    std::uint32_t VolumeVariance;
    std::uint32_t PitchVariance;
    std::uint32_t OffsetToString;  // from StringEntriesOffset
    std::uint32_t StringSize;
    std::uint32_t SoundLength;
  };
  static_assert(sizeof(TLK_HEADER) == 20);
  static_assert(sizeof(TLK_STRING_ENTRY) == 40);

  void Load();
  void LoadEntries(std::uint32_t string_count);
  void Close();

  platform::OsFile file_ = platform::kInvalidFile;
  FileReader reader_;
  std::uint64_t file_size_ = 0;
  std::uint64_t string_entries_offset_ = 0;
  std::vector<TLK_STRING_ENTRY> entries_;
};

}  // namespace kestrane

#endif  // KESTRANE_TLK_TALK_TABLE_H_
