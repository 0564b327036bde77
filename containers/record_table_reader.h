// Reads a table of fixed-size records (ERF key and resource lists, BIF
// variable-resource tables) through an unmapped FileReader a batch at a time,
// so a table of thousands of records costs a handful of system calls.
#ifndef KESTRANE_CONTAINERS_RECORD_TABLE_READER_H_
#define KESTRANE_CONTAINERS_RECORD_TABLE_READER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/file_reader.h"

namespace kestrane {

class RecordTableReader {
 public:
  // The table starts at the reader's current position. Only records the file
  // can hold (by |file_size|) are read ahead; a record beyond them is asked
  // for on its own, so it fails exactly as a record-by-record read would.
  RecordTableReader(FileReader* reader, std::uint64_t file_size, std::size_t record_size,
                    std::uint64_t record_count, const char* description);
  RecordTableReader(const RecordTableReader&) = delete;
  RecordTableReader& operator=(const RecordTableReader&) = delete;

  // The next record's bytes, valid until the next call. Throws the reader's
  // read failure with the table's description.
  const std::uint8_t* Next();

 private:
  void Refill();

  FileReader* reader_;
  std::size_t record_size_;
  std::uint64_t unread_;     // records of the table not yet read from the file
  std::uint64_t available_;  // whole records the file holds past what has been read
  const char* description_;
  std::vector<std::uint8_t> batch_;
  std::size_t batch_next_ = 0;
  std::size_t batch_end_ = 0;
};

// How many records of a table to reserve room for up front: the stated
// count, but no more than |cap| and no more than a file of |file_size| bytes
// could hold, so a damaged count cannot allocate more than the file.
inline std::size_t ReserveCount(std::uint64_t count, std::uint64_t cap, std::uint64_t file_size,
                                std::size_t record_size) {
  return static_cast<std::size_t>(std::min({count, cap, file_size / record_size}));
}

// Little-endian fields of a record.
inline std::uint16_t LoadU16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}
inline std::uint32_t LoadU32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

}  // namespace kestrane

#endif  // KESTRANE_CONTAINERS_RECORD_TABLE_READER_H_
