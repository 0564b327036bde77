#include "containers/record_table_reader.h"

#include <algorithm>

namespace kestrane {

namespace {

// Big enough to amortise the read, small enough to stay in cache.
constexpr std::size_t kBatchBytes = 64 * 1024;

}  // namespace

RecordTableReader::RecordTableReader(FileReader* reader, std::uint64_t file_size,
                                     std::size_t record_size, std::uint64_t record_count,
                                     const char* description)
    : reader_(reader),
      record_size_(record_size),
      unread_(record_count),
      available_(0),
      description_(description) {
  if (record_count == 0) return;
  const std::uint64_t position = reader_->GetFilePointer();
  // Rounds down to whole records: 850 bytes left with 40-byte records give 21.
  if (position < file_size) available_ = (file_size - position) / record_size_;
}

const std::uint8_t* RecordTableReader::Next() {
  if (batch_next_ == batch_end_) Refill();
  const std::uint8_t* record = batch_.data() + batch_next_;
  batch_next_ += record_size_;
  return record;
}

void RecordTableReader::Refill() {
  // For 40-byte records this is 1638; a record larger than the batch still gets 1.
  const std::uint64_t per_batch = std::max<std::size_t>(1, kBatchBytes / record_size_);
  std::uint64_t count = std::min({unread_, available_, per_batch});
  // Past what the file holds: one record at a time, which the reader rejects.
  if (count == 0) count = 1;
  const std::size_t bytes = static_cast<std::size_t>(count) * record_size_;
  if (batch_.size() < bytes) batch_.resize(bytes);
  // Emptied before the read, so if it throws, a later Next() tries again instead of returning
  // stale bytes.
  batch_next_ = 0;
  batch_end_ = 0;
  reader_->ReadFile(batch_.data(), static_cast<std::uint32_t>(bytes), description_);
  batch_end_ = bytes;
  unread_ -= std::min(unread_, count);
  available_ -= std::min(available_, count);
}

}  // namespace kestrane
