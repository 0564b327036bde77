#include "gff/gff_reader.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "common/exception.h"
#include "gff/gff_json_bytes.h"
#include "gff/gff_json_reader.h"
#include "gff/gff_label.h"

namespace kestrane {

static_assert(std::endian::native == std::endian::little,
              "GFF records are read as little-endian words");

namespace {

constexpr std::uint64_t kMaxWord = 0xFFFFFFFFu;

// A value offset relative to a field's DataOrDataOffset; false when the sum
// leaves 32 bits.
bool RelativeOffset(std::uint32_t base, std::uint64_t relative, std::uint64_t* offset) {
  *offset = base + relative;
  // The sum is formed in 64 bits, so it shows an overflow instead of wrapping: base 0xFFFFFFFF
  // with relative 4 gives 0x100000003 and is refused.
  return *offset <= kMaxWord;
}

// Types 0-13 and 17 have value bytes; Struct, List, 16 and codes above 17
// have none.
// JSON's first character is '{' after white space or a byte order mark; a
// GFF file starts with its four-character type and "V3.2".
bool LooksLikeGffJson(const std::uint8_t* head, std::uint32_t count) {
  if (count >= 8 && std::memcmp(head + 4, "V3.2", 4) == 0) return false;
  std::uint32_t i = count >= 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  while (i < count && (head[i] == ' ' || head[i] == '\n' || head[i] == '\r' || head[i] == '\t'))
    ++i;
  return i < count && head[i] == '{';
}

// Types 0-13 and 17 have value bytes; Struct, List, 16 and codes above 17
// have none.
bool HasRawData(std::uint32_t type) { return type <= kGffVoid || type == kGffType17; }

void AssignLabelText(const char label[16], std::string* text) {
  text->assign(label, GffLabelLength(label));
}

}  // namespace

// ---------------------------------------------------------------------------
// GffReader

GffReader::GffReader(const std::string& path, StrRefResolver* resolver)
    : json_path_(path), resolver_(resolver) {
  Open(path);
  AttachOpenFile();
}

GffReader::GffReader(const std::string& path, StrRefResolver* resolver, ReadWhole)
    : GffReader(path, resolver, kReadWhole, nullptr) {}

GffReader::GffReader(const std::string& path, StrRefResolver* resolver, ReadWhole,
                     GffJsonDocument* json_document, GffJsonForm form)
    : json_path_(path), json_document_(json_document), json_form_(form), resolver_(resolver) {
  std::uint64_t size = 0;
  Open(path, &size);
  if (!ReadWholeFile(size)) {
    AttachOpenFile();
    return;
  }
  platform::CloseFile(file_);
  file_ = platform::kInvalidFile;
  reader_.AttachMemory(bytes_.get(), bytes_size_);
  try {
    ValidateHeader();
  } catch (...) {
    RethrowInFile(path);
  }
}

void GffReader::Open(const std::string& path, std::uint64_t* size) {
  file_ = size != nullptr ? platform::OpenForRead(path, size) : platform::OpenForRead(path);
  if (file_ == platform::kInvalidFile) throw BaseException(path, "Failed to open GFF file.");
}

// Maps the open file and validates; the file is closed on failure.
void GffReader::AttachOpenFile() {
  try {
    reader_.AttachFile(file_, true);
    // A mapped reader already knows the size; only an unmapped one asks.
    try {
      reader_.GetFileSize();
    } catch (const std::runtime_error&) {
      throw BaseException(json_path_, "Failed to read file size.");
    }
    ValidateHeader();
  } catch (...) {
    platform::CloseFile(file_);
    file_ = platform::kInvalidFile;
    reader_.AttachFile(platform::kInvalidFile, false);
    RethrowInFile(json_path_);
  }
}

// False, with nothing read, when |size| (as the open found it) is 0 or a
// read fails: the mapped form then gives the failure its usual message.
bool GffReader::ReadWholeFile(std::uint64_t size) {
  // Larger files are mapped: a copy then holds only a part of them at a time.
  constexpr std::uint64_t kMostReadWhole = 8 * 1024 * 1024;
  if (size == 0 || size > kMostReadWhole) return false;
  // Not zeroed first: the read fills it.
  try {
    bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  bytes_size_ = static_cast<std::size_t>(size);
  std::size_t total = 0;
  while (total < bytes_size_) {
    std::size_t done = 0;
    // One read may deliver less than asked, so the loop asks for the rest. A read of 0 bytes means
    // the file ended before |size|; without that test the loop would never finish.
    if (!platform::ReadFile(file_, bytes_.get() + total, bytes_size_ - total, &done) || done == 0) {
      bytes_.reset();
      bytes_size_ = 0;
      // Back to the start, where the open left the file, for the mapped form that follows.
      platform::SeekFile(file_, 0, platform::SeekOrigin::kBegin, nullptr);
      return false;
    }
    total += done;
  }
  return true;
}

GffReader::GffReader(const std::uint8_t* bytes, std::size_t size, StrRefResolver* resolver,
                     GffJsonDocument* json_document)
    : json_document_(json_document), resolver_(resolver) {
  reader_.AttachMemory(bytes, size);
  ValidateHeader();
}

std::vector<std::uint8_t> GffReader::ReadAllBytes() {
  try {
    std::vector<std::uint8_t> bytes(FileSizeInMemory());
    ReadAllInto(bytes.data(), bytes.size());
    return bytes;
  } catch (...) {
    RethrowInFile(json_path_);
  }
}

std::size_t GffReader::FileSizeInMemory() {
  const std::uint64_t size = reader_.GetFileSize();
  if (size > SIZE_MAX) throw RuntimeError("GFF file is too large.");
  return static_cast<std::size_t>(size);
}

void GffReader::ReadAllInto(void* destination, std::size_t size) {
  reader_.SeekOffset(0, "GFFHeader");
  constexpr std::uint64_t kChunk = 0x40000000;
  for (std::uint64_t done = 0; done < size; done += kChunk) {
    const std::uint64_t count = size - done < kChunk ? size - done : kChunk;
    reader_.ReadFile(static_cast<std::uint8_t*>(destination) + done,
                     static_cast<std::uint32_t>(count), "Buffer");
  }
}

std::vector<std::uint8_t> GffReader::TakeJsonFormBytes() {
  reader_.AttachMemory(nullptr, 0);
  memory_ = nullptr;
  return std::move(json_bytes_);
}

GffReader::~GffReader() {
  platform::CloseFile(file_);
  reader_.UnmapView();
}

// A source tree holds GFF documents as JSON text: such a file is read as the
// GFF bytes it stands for.
void GffReader::AdoptJsonForm() {
  // A file that cannot be looked at here fails the header's reads with
  // their own messages.
  std::string text;
  try {
    const std::uint64_t size = reader_.GetFileSize();
    std::uint8_t head[64];
    const std::uint32_t count =
        static_cast<std::uint32_t>(size < sizeof(head) ? size : sizeof(head));
    if (count == 0) return;
    reader_.SeekOffset(0, "GFFHeader");
    reader_.ReadFile(head, count, "&m_Header");
    if (!LooksLikeGffJson(head, count)) return;
    // A file read whole is taken as it is, and let go of: the text is the
    // file from here on. A mapped one is read once, into the text.
    if (bytes_ != nullptr) {
      text.assign(reinterpret_cast<const char*>(bytes_.get()), bytes_size_);
      reader_.AttachMemory(nullptr, 0);
      bytes_.reset();
      bytes_size_ = 0;
    } else {
      text.resize(FileSizeInMemory());
      ReadAllInto(text.data(), text.size());
    }
  } catch (const std::runtime_error&) {
    return;
  }
  try {
    if (json_document_ != nullptr && json_form_ == GffJsonForm::kWhole) {
      GffJsonDocument document = ReadGffJson(std::move(text));
      json_bytes_ = GffJsonToGffBytes(document);
      *json_document_ = std::move(document);
    } else {
      // The whole document is not kept, nor needed.
      json_bytes_ = GffJsonTextToGffBytes(std::move(text), json_document_);
    }
  } catch (const std::runtime_error& error) {
    if (json_path_.empty()) throw;
    throw FileError(json_path_, error.what());
  }
  reader_.AttachMemory(json_bytes_.data(), json_bytes_.size());
  bytes_.reset();
  bytes_size_ = 0;
}

void GffReader::ValidateHeader() {
  AdoptJsonForm();
  reader_.SeekOffset(0, "GFFHeader");
  reader_.ReadFile(&header_, sizeof(header_), "&m_Header");
  if (header_.file_version != GffFourCC("V3.2")) {
    throw RuntimeError("Unrecognized GFF version.");
  }
  const std::uint64_t size = reader_.GetFileSize();
  const GffHeader& h = header_;
  auto ends_inside = [size](std::uint64_t offset, std::uint64_t length) {
    return offset + length <= size;
  };
  if (!ends_inside(h.struct_offset, 12ull * h.struct_count)) {
    throw RuntimeError("Struct accounting is incorrect.");
  }
  if (!ends_inside(h.field_offset, 12ull * h.field_count)) {
    throw RuntimeError("Field accounting is incorrect.");
  }
  if (!ends_inside(h.label_offset, 16ull * h.label_count)) {
    throw RuntimeError("Label accounting is incorrect.");
  }
  if (!ends_inside(h.field_data_offset, h.field_data_count)) {
    throw RuntimeError("Field data accounting is incorrect.");
  }
  if (!ends_inside(h.field_indices_offset, h.field_indices_count)) {
    throw RuntimeError("Field indicies accounting is incorrect.");
  }
  if (h.field_indices_count % sizeof(GffFieldIndex) != 0) {
    throw RuntimeError("Field indicies array is not a multiple of FIELD_INDEX.");
  }
  if (!ends_inside(h.list_indices_offset, h.list_indices_count)) {
    throw RuntimeError("List indicies accounting is incorrect.");
  }
  // Every record and value read from here on lies inside a block just
  // checked, so a file in memory is read in place.
  memory_ = reader_.memory();
  GffStructEntry root = ReadStructEntry(0);
  if (root.type != kGffRootStructType) throw RuntimeError("Unexpected root structure type.");
  root_ = GffReaderStruct(this, root);
}

// Takes the bytes from a cached window if one holds them or can be filled with them, and otherwise
// seeks and reads directly. A count of 0 bypasses the windows, so its offset still goes through
// the reader's own seek.
void GffReader::ReadOutsideWindow(Block block, std::uint64_t offset, void* destination,
                                  std::uint32_t count, const char* seek_description,
                                  const char* read_description) {
  if (count != 0) {
    if (const GffReaderWindow* window = WindowFor(block, offset, count)) {
      std::memcpy(destination, window->bytes + (offset - window->start), count);
      return;
    }
  }
  // Read on its own, as no window could hold it: any failure is the read's.
  reader_.SeekOffset(offset, seek_description);
  reader_.ReadFile(destination, count, read_description);
}

const GffReaderWindow* GffReader::WindowFor(Block block, std::uint64_t offset,
                                            std::uint32_t count) {
  // Each window is one read of the file: a tree's copy of a large file takes
  // a read per 64 KiB of each block.
  constexpr std::uint64_t kWindowSize = 64 * 1024;
  constexpr std::uint64_t kPage = 4096;
  GffReaderWindow* windows = windows_[block];
  for (int w = 0; w < kWindowsPerBlock; ++w) {
    const std::uint64_t at = offset - windows[w].start;
    if (at < windows[w].size && count <= windows[w].size - at) {
      recent_window_[block] = static_cast<std::uint8_t>(w);
      return &windows[w];
    }
  }
  const std::uint64_t file_size = reader_.GetFileSize();
  if (!reader_.mapped() || count > kWindowSize || offset + count > file_size) return nullptr;
  if (window_bytes_.empty()) {
    // No window holds more than the file: a small file's reader keeps little.
    const std::size_t room =
        static_cast<std::size_t>(file_size < kWindowSize ? file_size : kWindowSize);
    window_bytes_.resize(kBlockCount * kWindowsPerBlock * room);
    std::uint8_t* bytes = window_bytes_.data();
    for (auto& block_windows : windows_) {
      for (GffReaderWindow& window : block_windows) {
        window.bytes = bytes;
        bytes += room;
      }
    }
  }
  // Round the windows, passing over the one used last.
  int w = next_window_[block];
  if (w == recent_window_[block]) w = (w + 1) % kWindowsPerBlock;
  next_window_[block] = static_cast<std::uint8_t>((w + 1) % kWindowsPerBlock);
  GffReaderWindow& window = windows[w];
  window.size = 0;
  std::uint64_t start = offset - offset % kPage;
  if (offset + count > start + kWindowSize) start = offset;
  const std::uint64_t size = file_size - start < kWindowSize ? file_size - start : kWindowSize;
  if (!reader_.CopyFromMapping(start, window.bytes, size)) return nullptr;
  window.start = start;
  window.size = size;
  recent_window_[block] = static_cast<std::uint8_t>(w);
  return &window;
}

void GffReader::Fail(const char* message) const { throw RuntimeError(json_path_, message); }

bool GffReader::ReadFieldIndexRun(const GffStructEntry& entry, std::vector<std::uint32_t>* run) {
  const std::uint64_t count = entry.field_count;
  if (count < 2 || count > 0x3FFFFFFF) return false;
  if (entry.data_or_data_offset + 4 * count > header_.field_indices_count) return false;
  const std::size_t base = run->size();
  run->resize(base + count);
  try {
    ReadInsideBlock(
        kFieldIndexBlock,
        header_.field_indices_offset + static_cast<std::uint64_t>(entry.data_or_data_offset),
        run->data() + base, static_cast<std::uint32_t>(4 * count), "FieldIndicies", "&FieldIndex");
  } catch (const std::runtime_error&) {
    run->resize(base);
    return false;
  }
  return true;
}

bool GffReader::FindField(const GffStructEntry& entry, const char wanted[16],
                          GffFieldEntry* field) {
  try {
    char label[16];
    GffFieldEntry candidate;
    if (entry.field_count == 1) {
      if (!FindFieldEntry(entry.data_or_data_offset, &candidate) ||
          !FindLabel(candidate.label_index, label) || std::memcmp(label, wanted, 16) != 0)
        return false;
      *field = candidate;
      return true;
    }
    for (std::uint32_t i = 0; i < entry.field_count; ++i) {
      std::uint32_t index;
      if (!FindFieldIndex(entry, i, &index) || !FindFieldEntry(index, &candidate) ||
          !FindLabel(candidate.label_index, label))
        return false;
      if (std::memcmp(label, wanted, 16) == 0) {
        *field = candidate;
        return true;
      }
    }
  } catch (const std::runtime_error&) {
  }
  return false;
}

bool GffReader::FindFieldByLabel(const GffStructEntry& entry, const char* label,
                                 GffFieldEntry* field) {
  char wanted[16];
  GffLabelBytes(label, strnlen(label, 16), wanted);
  return FindField(entry, wanted, field);
}

// The 32-bit length word of a CExoString or VOID, after the end check of its
// bytes.
bool GffReader::ReadLengthPrefixed(const GffFieldEntry& field, std::uint32_t* length) {
  std::uint64_t offset;
  if (!RelativeOffset(field.data_or_data_offset, 0, &offset)) return false;
  try {
    if (!FindFieldData(offset, length, 4)) return false;
  } catch (const std::runtime_error&) {
    return false;
  }
  std::uint64_t text;
  if (!RelativeOffset(field.data_or_data_offset, 4, &text)) return false;
  const std::uint64_t end = text + *length;
  return end <= kMaxWord && end <= header_.field_data_count;
}

bool GffReader::ReadListElement(const GffFieldEntry& field, std::uint32_t element,
                                GffReaderStruct* child) {
  if (field.type != kGffList) return false;
  try {
    std::uint64_t offset;
    if (!RelativeOffset(field.data_or_data_offset, 0, &offset)) return false;
    std::uint32_t count;
    if (!FindListIndices(offset, &count, 4) || element >= count) return false;
    if (!RelativeOffset(field.data_or_data_offset, 4 + 4ull * element, &offset)) return false;
    std::uint32_t struct_index;
    GffStructEntry entry;
    if (!FindListIndices(offset, &struct_index, 4) || !FindStructEntry(struct_index, &entry))
      return false;
    *child = GffReaderStruct(this, entry);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// Preference: the substring in preferred_language, then the talk table's text
// for StringRef, then the first substring of any language.
bool GffReader::ReadLocString(const GffFieldEntry& field, std::string* text) {
  struct {
    std::uint32_t total_size, str_ref, string_count;
  } head;
  std::uint64_t offset;
  if (!RelativeOffset(field.data_or_data_offset, 0, &offset)) return false;
  try {
    if (!FindFieldData(offset, &head, sizeof(head))) return false;
  } catch (const std::runtime_error&) {
    return false;
  }
  if (head.total_size < 8) return false;
  const std::uint64_t limit = static_cast<std::uint64_t>(head.total_size) + 4;

  for (int pass = 0; pass < 2; ++pass) {
    std::uint64_t position = 12;
    for (std::uint32_t k = 0; k < head.string_count; ++k) {
      if (position + 8 > limit) return false;
      struct {
        std::uint32_t string_id, string_length;
      } sub;
      std::uint64_t sub_offset;
      if (!RelativeOffset(field.data_or_data_offset, position, &sub_offset)) return false;
      try {
        if (!FindFieldData(sub_offset, &sub, sizeof(sub))) return false;
      } catch (const std::runtime_error&) {
        return false;
      }
      const std::uint64_t text_position = position + 8;
      if (text_position + sub.string_length > limit) return false;
      if (pass == 0 && (sub.string_id >> 1) != preferred_language) {
        position = text_position + sub.string_length;
        continue;
      }
      std::uint64_t text_offset;
      if (!RelativeOffset(field.data_or_data_offset, text_position, &text_offset)) return false;
      const std::uint64_t end = text_offset + sub.string_length;
      if (end > kMaxWord || end > header_.field_data_count) return false;
      text->clear();
      text->resize(sub.string_length);
      if (sub.string_length == 0) return true;
      try {
        if (!FindFieldData(text_offset, text->data(), sub.string_length)) return false;
      } catch (const std::runtime_error&) {
        return false;
      }
      return true;
    }
    if (head.str_ref != 0xFFFFFFFFu && resolver_ != nullptr &&
        resolver_->ResolveStrRef(head.str_ref, text)) {
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// GffReaderStruct

const GffHeader* GffReaderStruct::FileHeader() const {
  return reader_ != nullptr ? &reader_->GetHeader() : nullptr;
}

bool GffReaderStruct::GetFieldName(std::uint32_t index, std::string* name) const {
  if (reader_ == nullptr) return false;
  try {
    GffFieldEntry field;
    char label[16];
    if (!reader_->FindFieldByNumber(entry_, index, &field) ||
        !reader_->FindLabel(field.label_index, label))
      return false;
    AssignLabelText(label, name);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

bool GffReaderStruct::GetFieldType(std::uint32_t index, std::uint32_t* type) const {
  if (reader_ == nullptr) return false;
  try {
    GffFieldEntry field;
    if (!reader_->FindFieldByNumber(entry_, index, &field)) return false;
    *type = field.type;
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

bool GffReaderStruct::GetFieldTypeByName(const char* label, std::uint32_t* type) const {
  GffFieldEntry field;
  if (reader_ == nullptr || !reader_->FindFieldByLabel(entry_, label, &field)) return false;
  *type = field.type;
  return true;
}

bool GffReaderStruct::GetFieldRawData(std::uint32_t index, std::vector<std::uint8_t>* data,
                                      std::string* label, std::uint32_t* type,
                                      bool* is_complex) const {
  if (reader_ == nullptr) return false;
  GffFieldEntry field;
  char label_bytes[16];
  try {
    if (!reader_->FindFieldByNumber(entry_, index, &field) ||
        !reader_->FindLabel(field.label_index, label_bytes))
      return false;
  } catch (const std::runtime_error&) {
    return false;
  }
  // A field of a type without raw data leaves the output untouched.
  if (!HasRawData(field.type)) return false;
  data->clear();
  std::uint32_t size = 0;
  bool complex = false;
  if (!reader_->MeasureRawData(field, &size, &complex)) return false;
  data->resize(size);
  if (!reader_->CopyRawData(field, complex, data->data(), size)) return false;
  *is_complex = complex;
  *type = field.type;
  AssignLabelText(label_bytes, label);
  return true;
}

bool GffReaderStruct::GetCExoString(const char* label, std::string* text) const {
  GffFieldEntry field;
  if (reader_ == nullptr || !reader_->FindFieldByLabel(entry_, label, &field)) return false;
  if (field.type != kGffCExoString) return false;
  std::uint32_t length;
  if (!reader_->ReadLengthPrefixed(field, &length)) return false;
  text->clear();
  text->resize(length);
  if (length == 0) return true;
  try {
    return reader_->FindFieldData(static_cast<std::uint64_t>(field.data_or_data_offset) + 4,
                                  text->data(), length);
  } catch (const std::runtime_error&) {
    return false;
  }
  return true;
}

bool GffReaderStruct::GetCExoStringAsResRef(const char* label, ResRef* name) const {
  std::string text;
  if (!GetCExoString(label, &text)) return false;
  *name = MakeResRef(text);
  return true;
}

bool GffReaderStruct::GetCResRef(const char* label, ResRef* name) const {
  GffFieldEntry field;
  if (reader_ == nullptr || !reader_->FindFieldByLabel(entry_, label, &field)) return false;
  if (field.type != kGffCResRef) return false;
  std::uint8_t length;
  try {
    if (!reader_->FindFieldData(field.data_or_data_offset, &length, 1)) return false;
  } catch (const std::runtime_error&) {
    return false;
  }
  std::memset(name->ref_str, 0, sizeof(name->ref_str));
  if (length > sizeof(name->ref_str)) return false;
  if (length == 0) return true;  // nothing to read, wherever the value lies
  std::uint64_t offset;
  if (!RelativeOffset(field.data_or_data_offset, 1, &offset)) return false;
  try {
    return reader_->FindFieldData(offset, name->ref_str, length);
  } catch (const std::runtime_error&) {
    return false;
  }
  return true;
}

bool GffReaderStruct::GetCExoLocString(const char* label, std::string* text) const {
  GffFieldEntry field;
  if (reader_ == nullptr || !reader_->FindFieldByLabel(entry_, label, &field)) return false;
  if (field.type != kGffCExoLocString) return false;
  return reader_->ReadLocString(field, text);
}

bool GffReaderStruct::GetVOID(const char* label, std::vector<std::uint8_t>* data) const {
  GffFieldEntry field;
  if (reader_ == nullptr || !reader_->FindFieldByLabel(entry_, label, &field)) return false;
  if (field.type != kGffVoid) return false;
  std::uint32_t length;
  if (!reader_->ReadLengthPrefixed(field, &length)) return false;
  data->clear();
  data->resize(length);
  if (length == 0) return true;
  try {
    return reader_->FindFieldData(static_cast<std::uint64_t>(field.data_or_data_offset) + 4,
                                  data->data(), length);
  } catch (const std::runtime_error&) {
    return false;
  }
  return true;
}

bool GffReaderStruct::GetStruct(std::uint32_t index, GffReaderStruct* child) const {
  if (reader_ == nullptr) return false;
  try {
    GffFieldEntry field;
    GffStructEntry entry;
    if (!reader_->FindFieldByNumber(entry_, index, &field) || field.type != kGffStruct ||
        !reader_->FindStructEntry(field.data_or_data_offset, &entry))
      return false;
    *child = GffReaderStruct(reader_, entry);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

bool GffReaderStruct::GetListElement(const char* label, std::uint32_t element,
                                     GffReaderStruct* child) const {
  GffFieldEntry field;
  if (reader_ == nullptr || !reader_->FindFieldByLabel(entry_, label, &field)) return false;
  return reader_->ReadListElement(field, element, child);
}

bool GffReaderStruct::GetListElementByIndex(std::uint32_t index, std::uint32_t element,
                                            GffReaderStruct* child) const {
  if (reader_ == nullptr) return false;
  GffFieldEntry field;
  try {
    if (!reader_->FindFieldByNumber(entry_, index, &field)) return false;
  } catch (const std::runtime_error&) {
    return false;
  }
  return reader_->ReadListElement(field, element, child);
}

}  // namespace kestrane
