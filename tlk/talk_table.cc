#include "tlk/talk_table.h"

#include <algorithm>
#include <stdexcept>

#include "common/exception.h"

namespace kestrane {

namespace {

constexpr std::uint64_t kHeaderSize = 20;
constexpr std::uint64_t kEntrySize = 40;

}  // namespace

TalkTable::TalkTable(const std::string& path) : path_(path) {
  file_ = platform::OpenForRead(path);
  if (file_ == platform::kInvalidFile) throw BaseException(path, "Failed to open TLK file.");
  try {
    Load(path);
  } catch (...) {
    Close();
    RethrowInFile(path);
  }
}

TalkTable::~TalkTable() { Close(); }

void TalkTable::Close() {
  // The handle goes first, then the view the reader still holds.
  if (file_ != platform::kInvalidFile) platform::CloseFile(file_);
  file_ = platform::kInvalidFile;
  reader_.AttachFile(platform::kInvalidFile, false);
  entries_.clear();
}

void TalkTable::Load(const std::string& path) {
  reader_.AttachFile(file_, true);
  if (!platform::GetFileSize(file_, &file_size_)) {
    throw BaseException(path, "Failed to read file size.");
  }

  TlkHeader header;
  reader_.ReadFile(&header, sizeof(header), "Header");
  // file_type, file_version and language_id are not examined.
  if (kEntrySize * header.string_count + kHeaderSize > 0xFFFFFFFFu) return;
  string_entries_offset_ = header.string_entries_offset;
  LoadEntries(header.string_count);
}

void TalkTable::LoadEntries(std::uint32_t string_count) {
  if (!reader_.mapped()) return;
  // A header may promise more records than the file holds: only those that
  // lie wholly inside the file are loaded, so its valid strings stay
  // reachable. That also bounds the table's memory by the file's size.
  const std::uint64_t size = reader_.GetFileSize();
  const std::uint64_t in_file = size < kHeaderSize ? 0 : (size - kHeaderSize) / kEntrySize;
  const std::size_t count =
      static_cast<std::size_t>(std::min<std::uint64_t>(string_count, in_file));
  entries_.resize(count);
  // An empty table has no storage to copy into.
  const bool copied = count == 0 || reader_.CopyFromMapping(kHeaderSize, entries_.data(),
                                                            count * sizeof(TlkStringEntry));
  if (!copied) throw RuntimeError("In-page I/O error accessing file");
}

bool TalkTable::GetString(std::uint32_t index, std::string* text) {
  text->clear();
  if (index >= entries_.size()) return false;
  const TlkStringEntry& entry = entries_[index];
  if ((entry.flags & 1) == 0) return true;
  if (entry.string_size == 0) return true;
  const std::uint64_t start = string_entries_offset_ + entry.offset_to_string;
  try {
    reader_.SeekOffset(start, "Seek to String");
  } catch (...) {
    RethrowInFile(path_);
  }
  // A corrupt entry may claim up to 4 GiB: fail before sizing the text
  // rather than after.
  if (start + entry.string_size > file_size_) {
    throw RuntimeError(path_, "ReadFile( Read String ) failed.");
  }
  text->resize(entry.string_size);
  try {
    reader_.ReadFile(text->data(), entry.string_size, "Read String");
  } catch (...) {
    RethrowInFile(path_);
  }
  return true;
}

std::uint32_t TalkTable::GetStringCount() const {
  return static_cast<std::uint32_t>(entries_.size());
}

}  // namespace kestrane
