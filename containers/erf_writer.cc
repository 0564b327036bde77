#include "containers/erf_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "common/exception.h"
#include "containers/record_table_reader.h"
#include "platform/file.h"
#include "platform/system_error.h"

namespace kestrane {

namespace {

// Resources are copied through in pieces of this size, and small writes
// gathered into one of it.
constexpr std::size_t kChunk = std::size_t{1} << 20;
constexpr std::uint64_t kLargestOffset = std::numeric_limits<std::uint32_t>::max();

void StoreU32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

class ErfWriter::Output {
 public:
  virtual ~Output() = default;
  virtual void Put(const std::uint8_t* bytes, std::size_t count) = 0;
  virtual void Finish() {}
};

// Gathers small pieces so that the tables and small resources cost a few
// large writes, not one each.
class ErfWriter::FileOutput : public Output {
 public:
  explicit FileOutput(platform::OsFile file) : file_(file) { pending_.reserve(kChunk); }
  void Put(const std::uint8_t* bytes, std::size_t count) override {
    if (pending_.size() + count > kChunk) Drain();
    if (count >= kChunk) {
      WriteAll(bytes, count);
      return;
    }
    pending_.insert(pending_.end(), bytes, bytes + count);
  }
  void Finish() override { Drain(); }

 private:
  void Drain() {
    WriteAll(pending_.data(), pending_.size());
    pending_.clear();
  }
  void WriteAll(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
      std::size_t done = 0;
      if (!platform::WriteFile(file_, bytes, count, &done))
        throw RuntimeError("Failed to write ERF file: " + platform::LastErrorText());
      if (done == 0) throw RuntimeError("Failed to write ERF file: nothing written");
      bytes += done;
      count -= done;
      NoteWritten(done);
    }
  }
  // A large archive goes out to the device while the rest is copied, so
  // that its flush at the end waits for the last part only.
  void NoteWritten(std::size_t count) {
    written_since_writing_out_ += count;
    if (written_since_writing_out_ < kWritingOutStep) return;
    written_since_writing_out_ = 0;
    platform::StartWritingOut(file_);
  }

  static constexpr std::uint64_t kWritingOutStep = 8u << 20;
  platform::OsFile file_;
  std::vector<std::uint8_t> pending_;
  std::uint64_t written_since_writing_out_ = 0;
};

class ErfWriter::MemoryOutput : public Output {
 public:
  explicit MemoryOutput(std::vector<std::uint8_t>* out) : out_(out) {}
  void Put(const std::uint8_t* bytes, std::size_t count) override {
    out_->insert(out_->end(), bytes, bytes + count);
  }

 private:
  std::vector<std::uint8_t>* out_;
};

// The archive's tables are read through a reader that does not know its
// name: their failures are named here.
ErfWriter::ErfWriter(const std::string& path, ErfNameWidth width) try
    : archive_(path, "Failed to open ERF file."),
      layout_(ReadErfLayout(&archive_.reader(), archive_.size(), width)),
      canonical_(IsCanonical(layout_)) {
} catch (...) {
  RethrowInFile(path);
}

std::optional<std::size_t> ErfWriter::FindResource(const ResRef& name, ResType type) const {
  for (std::size_t i = layout_.entry_count(); i-- > 0;) {
    const std::uint8_t* key = layout_.key(i);
    const std::uint16_t key_type = LoadU16(key + layout_.name_bytes + 4);
    if (key_type == type && std::memcmp(key, name.ref_str, layout_.name_bytes) == 0) return i;
  }
  return std::nullopt;
}

void ErfWriter::ReplaceResource(std::size_t index, std::vector<std::uint8_t> bytes) {
  if (index >= layout_.entry_count()) throw std::out_of_range("ERF resource index out of range");
  if (bytes.size() > kLargestOffset) throw RuntimeError("ERF archive too large");
  Replacement& replacement = replacements_[index];
  replacement = Replacement();
  replacement.size = static_cast<std::uint32_t>(bytes.size());
  replacement.bytes = std::move(bytes);
}

void ErfWriter::ReplaceResource(std::size_t index, platform::OsFile file, std::uint64_t offset,
                                std::uint32_t size) {
  if (index >= layout_.entry_count()) throw std::out_of_range("ERF resource index out of range");
  replacements_[index] = Replacement{{}, file, offset, size};
}

const std::uint8_t* ErfWriter::ReplacementPiece(const Replacement& replacement, std::uint64_t at,
                                                std::uint32_t count, std::uint8_t* buffer) const {
  if (replacement.file == platform::kInvalidFile) return replacement.bytes.data() + at;
  std::size_t done = 0;
  if (!platform::ReadFileAt(replacement.file, replacement.offset + at, buffer, count, &done,
                            platform::FilePointer::kAnywhere) ||
      done != count) {
    const std::string reason = done != count ? "the file is shorter" : platform::LastErrorText();
    throw RuntimeError("Failed to read a resource's new bytes: " + reason);
  }
  return buffer;
}

void ErfWriter::PutReplacement(const Replacement& replacement, Output* out) {
  if (replacement.file == platform::kInvalidFile) {
    out->Put(replacement.bytes.data(), replacement.bytes.size());
    return;
  }
  buffer_.resize(kChunk);
  for (std::uint32_t done = 0; done < replacement.size;) {
    const std::uint32_t piece =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunk, replacement.size - done));
    out->Put(ReplacementPiece(replacement, done, piece, buffer_.data()), piece);
    done += piece;
  }
}

bool ErfWriter::SameAsStored(std::size_t index, const Replacement& replacement) {
  const ErfResourceEntry& entry = layout_.resources[index];
  if (replacement.size != entry.ResourceSize) return false;
  buffer_.resize(kChunk);
  other_buffer_.resize(kChunk);
  for (std::uint32_t done = 0; done < replacement.size;) {
    const std::uint32_t piece =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunk, replacement.size - done));
    if (!archive_.ReadAt(entry.OffsetToResource + done, buffer_.data(), piece))
      throw RuntimeError("ReadFile( File Contents ) failed.");
    if (std::memcmp(buffer_.data(),
                    ReplacementPiece(replacement, done, piece, other_buffer_.data()), piece) != 0)
      return false;
    done += piece;
  }
  return true;
}

bool ErfWriter::changes_file() {
  if (!canonical_) return true;
  for (const auto& [index, replacement] : replacements_)
    if (!SameAsStored(index, replacement)) return true;
  return false;
}

std::vector<ErfResourceEntry> ErfWriter::NewResourceList() const {
  std::vector<ErfResourceEntry> list;
  list.reserve(layout_.entry_count());
  std::uint64_t at = CanonicalOffsets(layout_).data;
  for (std::size_t i = 0; i < layout_.entry_count(); ++i) {
    const auto replaced = replacements_.find(i);
    const std::uint64_t size =
        replaced != replacements_.end() ? replaced->second.size : layout_.resources[i].ResourceSize;
    if (at + size > kLargestOffset) throw RuntimeError("ERF archive too large");
    list.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(size)});
    at += size;
  }
  if (at > kLargestOffset) throw RuntimeError("ERF archive too large");
  return list;
}

void ErfWriter::CopyThrough(std::uint64_t offset, std::uint64_t size, Output* out) {
  buffer_.resize(kChunk);
  while (size > 0) {
    const std::uint32_t piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunk, size));
    if (!archive_.ReadAt(offset, buffer_.data(), piece))
      throw RuntimeError("ReadFile( File Contents ) failed.");
    out->Put(buffer_.data(), piece);
    offset += piece;
    size -= piece;
  }
}

void ErfWriter::Write(Output* out) {
  const std::vector<ErfResourceEntry> list = NewResourceList();
  const ErfCanonicalOffsets offsets = CanonicalOffsets(layout_);
  if (offsets.data > kLargestOffset) throw RuntimeError("ERF archive too large");

  std::array<std::uint8_t, kErfHeaderSize> header = layout_.header;
  StoreU32(header.data() + 20, static_cast<std::uint32_t>(offsets.localized_strings));
  StoreU32(header.data() + 24, static_cast<std::uint32_t>(offsets.key_list));
  StoreU32(header.data() + 28, static_cast<std::uint32_t>(offsets.resource_list));
  out->Put(header.data(), header.size());
  CopyThrough(layout_.OffsetToLocalizedString, layout_.LocalizedStringSize, out);
  out->Put(layout_.key_records.data(), layout_.key_records.size());
  std::vector<std::uint8_t> entries(list.size() * kErfResourceEntrySize);
  for (std::size_t i = 0; i < list.size(); ++i) {
    StoreU32(entries.data() + i * kErfResourceEntrySize, list[i].OffsetToResource);
    StoreU32(entries.data() + i * kErfResourceEntrySize + 4, list[i].ResourceSize);
  }
  out->Put(entries.data(), entries.size());

  // Resources kept whose bytes follow each other in the file are copied as
  // one run: an archive in this layout is a few large copies.
  std::uint64_t run_begin = 0;
  std::uint64_t run_end = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto replaced = replacements_.find(i);
    if (replaced != replacements_.end()) {
      CopyThrough(run_begin, run_end - run_begin, out);
      run_begin = run_end = 0;
      PutReplacement(replaced->second, out);
      continue;
    }
    const ErfResourceEntry& entry = layout_.resources[i];
    if (entry.ResourceSize == 0) continue;
    if (entry.OffsetToResource != run_end) {
      CopyThrough(run_begin, run_end - run_begin, out);
      run_begin = entry.OffsetToResource;
    }
    run_end = std::uint64_t{entry.OffsetToResource} + entry.ResourceSize;
  }
  CopyThrough(run_begin, run_end - run_begin, out);
  out->Finish();
}

void ErfWriter::WriteTo(platform::OsFile out) {
  FileOutput output(out);
  Write(&output);
}

std::vector<std::uint8_t> ErfWriter::WriteToMemory() {
  std::vector<std::uint8_t> bytes;
  MemoryOutput output(&bytes);
  Write(&output);
  return bytes;
}

}  // namespace kestrane
