// A TLK talk table: the entry table in memory, texts read on demand.
#ifndef KESTRANE_GFF_TALK_TABLE_H_
#define KESTRANE_GFF_TALK_TABLE_H_

#include <cstdint>
#include <string>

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

  // private members: the owner of this class adds them.
};

#endif  // KESTRANE_GFF_TALK_TABLE_H_
