#include "tlk/talk_table.h"

#include <algorithm>
#include <stdexcept>

#include "common/exception.h"
#include "platform/memory_map.h"

namespace {

constexpr std::uint64_t kHeaderSize = 20;
constexpr std::uint64_t kEntrySize = 40;

}  // namespace

TalkTable::TalkTable(const std::string& path) {
  m_File = platform::OpenForRead(path);
  if (m_File == platform::kInvalidFile) throw BaseException("Failed to open TLK file.");
  try {
    Load();
  } catch (...) {
    Close();
    throw;
  }
}

TalkTable::~TalkTable() { Close(); }

void TalkTable::Close() {
  // The handle goes first, then the view the reader still holds.
  if (m_File != platform::kInvalidFile) platform::CloseFile(m_File);
  m_File = platform::kInvalidFile;
  m_Reader.AttachFile(platform::kInvalidFile, false);
  m_Entries.clear();
}

void TalkTable::Load() {
  m_Reader.AttachFile(m_File, true);
  if (!platform::GetFileSize(m_File, &m_FileSize)) throw BaseException("Failed to read file size.");

  TLK_HEADER header;
  m_Reader.ReadFile(&header, sizeof(header), "Header");
  // FileType, FileVersion and LanguageID are not examined.
  if (kEntrySize * header.StringCount + kHeaderSize > 0xFFFFFFFFu) return;
  m_StringEntriesOffset = header.StringEntriesOffset;
  LoadEntries(header.StringCount);
}

void TalkTable::LoadEntries(std::uint32_t string_count) {
  // A mapping of its own, released once the records are copied out.
  const std::uint8_t* view = nullptr;
  std::uint64_t view_size = 0;
  if (!platform::MapWholeFile(m_File, &view, &view_size)) return;

  // A header may promise more records than the file holds: only those that
  // lie wholly inside the file are loaded, so its valid strings stay
  // reachable. That also bounds the table's memory by the file's size.
  const std::uint64_t in_file =
      view_size < kHeaderSize ? 0 : (view_size - kHeaderSize) / kEntrySize;
  const std::size_t count =
      static_cast<std::size_t>(std::min<std::uint64_t>(string_count, in_file));
  m_Entries.resize(count);
  // An empty table has no storage to copy into.
  const bool copied = count == 0 || platform::CopyFromView(m_Entries.data(), view + kHeaderSize,
                                                           count * sizeof(TLK_STRING_ENTRY));
  platform::UnmapWholeFile(view, view_size);
  if (!copied) throw std::runtime_error("In-page I/O error accessing file");
}

bool TalkTable::GetString(std::uint32_t index, std::string* text) {
  text->clear();
  if (index >= m_Entries.size()) return false;
  const TLK_STRING_ENTRY& entry = m_Entries[index];
  if ((entry.Flags & 1) == 0) return true;
  if (entry.StringSize == 0) return true;
  const std::uint64_t start = m_StringEntriesOffset + entry.OffsetToString;
  m_Reader.SeekOffset(start, "Seek to String");
  // A corrupt entry may claim up to 4 GiB: fail before sizing the text
  // rather than after.
  if (start + entry.StringSize > m_FileSize)
    throw std::runtime_error("ReadFile( Read String ) failed.");
  text->resize(entry.StringSize);
  m_Reader.ReadFile(text->data(), entry.StringSize, "Read String");
  return true;
}

std::uint32_t TalkTable::GetStringCount() const {
  return static_cast<std::uint32_t>(m_Entries.size());
}
