// Validating, read-only access to one GFF V3.2 file. Lookups read the few
// bytes they need when they are made: in place when the file is in memory,
// else from the mapped file.
#ifndef KESTRANE_GFF_GFF_READER_H_
#define KESTRANE_GFF_GFF_READER_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/file_reader.h"
#include "common/res_ref.h"
#include "gff/gff_format.h"
#include "gff/gff_json_document.h"
#include "gff/str_ref_resolver.h"

namespace kestrane {

class GffReader;
class GffCopier;

// A struct of an open reader; valid while the reader lives.
class GffReaderStruct {
 public:
  GffReaderStruct() = default;

  std::uint32_t GetType() const { return entry_.type; }
  std::uint32_t GetFieldCount() const { return entry_.field_count; }

  bool GetFieldName(std::uint32_t index, std::string* name) const;
  bool GetFieldType(std::uint32_t index, std::uint32_t* type) const;
  bool GetFieldTypeByName(const char* label, std::uint32_t* type) const;
  bool GetFieldRawData(std::uint32_t index, std::vector<std::uint8_t>* data, std::string* label,
                       std::uint32_t* type, bool* is_complex) const;
  bool GetCExoString(const char* label, std::string* text) const;
  bool GetCExoStringAsResRef(const char* label, ResRef* name) const;
  bool GetCResRef(const char* label, ResRef* name) const;
  bool GetCExoLocString(const char* label, std::string* text) const;
  bool GetVOID(const char* label, std::vector<std::uint8_t>* data) const;
  bool GetStruct(std::uint32_t index, GffReaderStruct* child) const;
  bool GetListElement(const char* label, std::uint32_t element, GffReaderStruct* child) const;
  bool GetListElementByIndex(std::uint32_t index, std::uint32_t element,
                             GffReaderStruct* child) const;
  // The header of the struct's file; null for a struct of no reader.
  const GffHeader* FileHeader() const;

 private:
  friend class GffReader;
  friend class GffCopier;
  GffReaderStruct(GffReader* reader, const GffStructEntry& entry)
      : reader_(reader), entry_(entry) {}

  GffReader* reader_ = nullptr;
  GffStructEntry entry_{};
};

// A copy of a part of a mapped file.
struct GffReaderWindow {
  std::uint64_t start = 0;
  std::uint64_t size = 0;
  std::uint8_t* bytes = nullptr;
};

class GffReader {
 public:
  // Opens and validates; throws on failure. |resolver| may be null.
  GffReader(const std::string& path, StrRefResolver* resolver);
  // The same, with the file read whole into memory and closed at once
  // instead of mapped: for files read from end to end, where a mapping
  // costs more to make and to drop than it saves. Failures are those of the
  // mapped form; a file that cannot be read whole is mapped after all, and
  // so is a large one, whose pages a copy lets go as it passes them.
  enum ReadWhole { kReadWhole };
  GffReader(const std::string& path, StrRefResolver* resolver, ReadWhole);
  // The same; when the file is in JSON form, the document it was read from
  // is moved into |*json_document| (text, spans and values), so that a
  // rewrite of the file needs no second read.
  // With |form| kOutline, the document is an outline (ReadGffJsonOutline).
  GffReader(const std::string& path, StrRefResolver* resolver, ReadWhole,
            GffJsonDocument* json_document, GffJsonForm form = GffJsonForm::kWhole);
  // Over a GFF file held in memory; |bytes| must outlive the reader. A file
  // in JSON form leaves its document in |*json_document| when that is given.
  GffReader(const std::uint8_t* bytes, std::size_t size, StrRefResolver* resolver,
            GffJsonDocument* json_document = nullptr);
  virtual ~GffReader();
  GffReader(const GffReader&) = delete;
  GffReader& operator=(const GffReader&) = delete;

  const GffReaderStruct& GetRootStruct() const { return root_; }
  const GffHeader& GetHeader() const { return header_; }
  // The file read; empty for bytes in memory.
  const std::string& path() const { return json_path_; }
  // The whole file, read once, to be kept in memory; throws when it cannot
  // be read.
  std::vector<std::uint8_t> ReadAllBytes();
  // For a file in JSON form, the GFF bytes it was read as, moved out, so
  // that later readers of the same resource need not read the text again;
  // empty for a file in GFF form. The reader reads nothing after this.
  std::vector<std::uint8_t> TakeJsonFormBytes();
  // The label records (GetHeader().label_count of 16 bytes each, checked to
  // lie in the file) in place, when the file is in memory; else null.
  const char* LabelRecordsInMemory() const {
    return memory_ != nullptr ? reinterpret_cast<const char*>(memory_ + header_.label_offset)
                              : nullptr;
  }

  // Language of the CExoLocString substring that is preferred; always 0 here.
  std::uint32_t preferred_language = 0;

 private:
  // The file's size, when it fits in memory; the whole file read into
  // |destination|. Both throw when they cannot.
  std::size_t FileSizeInMemory();
  void ReadAllInto(void* destination, std::size_t size);
  friend class GffReaderStruct;
  friend class GffCopier;

  // |size|, when given, receives the size the open found.
  void Open(const std::string& path, std::uint64_t* size = nullptr);
  void AttachOpenFile();
  bool ReadWholeFile(std::uint64_t size);
  void AdoptJsonForm();
  void ValidateHeader();

  // Entry lookups: false when the index is out of range (a lookup that
  // misses is no error); they throw only when a mapped file cannot be read.
  bool FindFieldEntry(std::uint32_t field_index, GffFieldEntry* entry);
  bool FindStructEntry(std::uint32_t struct_index, GffStructEntry* entry);
  bool FindLabel(std::uint32_t label_index, char label[16]);
  bool FindFieldIndex(const GffStructEntry& entry, std::uint32_t i, std::uint32_t* index);
  bool FindFieldByNumber(const GffStructEntry& entry, std::uint32_t i, GffFieldEntry* field);
  // The same for the copy, which fails as a whole: each throws
  // RuntimeError with its message when the index is out of range.
  GffFieldEntry ReadFieldEntry(std::uint32_t field_index);
  GffStructEntry ReadStructEntry(std::uint32_t struct_index);
  void ReadLabel(std::uint32_t label_index, char label[16]);
  GffFieldEntry ReadFieldByNumber(const GffStructEntry& entry, std::uint32_t i);
  // All GffFieldIndex values of a struct with two or more fields, appended to
  // |run| in one read; false (|run| unchanged) when any of them could not be
  // read one by one either.
  bool ReadFieldIndexRun(const GffStructEntry& entry, std::vector<std::uint32_t>* run);
  // The same run in place, when the file is in memory: null when the file
  // is not, or when ReadFieldIndexRun would return false.
  const std::uint8_t* FieldIndexRunInMemory(const GffStructEntry& entry) const;
  // Reads of |count| bytes at |offset| into the field data or list indices
  // block: false unless all of them lie within the block.
  bool FindFieldData(std::uint64_t offset, void* destination, std::uint32_t count);
  bool FindListIndices(std::uint64_t offset, void* destination, std::uint32_t count);
  // The blocks of the file, each with its windows into a mapped file.
  enum Block {
    kStructBlock,
    kFieldBlock,
    kLabelBlock,
    kFieldDataBlock,
    kFieldIndexBlock,
    kListIndexBlock,
    kBlockCount
  };
  // |count| bytes at |offset| of the file, which the caller has found inside
  // |block|, whose bounds ValidateHeader checked: copied in place when the
  // file is in memory (where nothing can fail), else from one of the block's
  // windows into the mapped file, else read on their own with the file
  // reader's failures and descriptions.
  void ReadInsideBlock(Block block, std::uint64_t offset, void* destination, std::uint32_t count,
                       const char* seek_description, const char* read_description);
  void ReadOutsideWindow(Block block, std::uint64_t offset, void* destination, std::uint32_t count,
                         const char* seek_description, const char* read_description);
  // The block's window that holds |count| bytes at |offset| of a mapped
  // file, made with one guarded copy of them and the bytes around them if
  // none does; null when they do not fit one or the copy meets an in-page
  // error.
  const GffReaderWindow* WindowFor(Block block, std::uint64_t offset, std::uint32_t count);
  // Throws |message| as what failed in the reader's file (when it has one).
  [[noreturn]] void Fail(const char* message) const;
  // The field whose 16 label bytes equal |wanted|; false on no match or on
  // any failure during the search.
  bool FindField(const GffStructEntry& entry, const char wanted[16], GffFieldEntry* field);
  bool FindFieldByLabel(const GffStructEntry& entry, const char* label, GffFieldEntry* field);
  // Value reads of a field's own storage; false on any failure.
  bool ReadLengthPrefixed(const GffFieldEntry& field, std::uint32_t* length);
  // The size of a field's value bytes as GetFieldRawData returns them, and
  // then the bytes themselves.
  bool MeasureRawData(const GffFieldEntry& field, std::uint32_t* size, bool* is_complex);
  bool CopyRawData(const GffFieldEntry& field, bool is_complex, void* destination,
                   std::uint32_t size);
  bool ReadListElement(const GffFieldEntry& field, std::uint32_t element, GffReaderStruct* child);
  bool ReadLocString(const GffFieldEntry& field, std::string* text);

  platform::OsFile file_ = platform::kInvalidFile;
  // The file, when it was read whole.
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t bytes_size_ = 0;
  FileReader reader_;
  // The whole file when it is in memory (read whole or given), once its
  // header is validated; null for a mapped or unmapped file.
  const std::uint8_t* memory_ = nullptr;
  // A mapped file is read through copies of a few pages of each block,
  // each made with one guarded copy: the reads of a tree's copy go on in
  // file order in a few places of each block at a time (a list's count and
  // its elements, a struct and its children), so most reads need no guard
  // of their own.
  static constexpr int kWindowsPerBlock = 4;
  GffReaderWindow windows_[kBlockCount][kWindowsPerBlock];
  std::uint8_t recent_window_[kBlockCount] = {};
  std::uint8_t next_window_[kBlockCount] = {};
  std::vector<std::uint8_t> window_bytes_;
  // A file in JSON form: its path, for messages, and its GFF bytes.
  std::string json_path_;
  std::vector<std::uint8_t> json_bytes_;
  GffJsonDocument* json_document_ = nullptr;
  GffJsonForm json_form_ = GffJsonForm::kWhole;
  GffHeader header_{};
  GffReaderStruct root_;
  StrRefResolver* resolver_ = nullptr;
};

// The lookups the copy makes for every record are defined here, so that a
// record in memory, or in a window of a mapped file, is read without a call.

inline void GffReader::ReadInsideBlock(Block block, std::uint64_t offset, void* destination,
                                       std::uint32_t count, const char* seek_description,
                                       const char* read_description) {
  if (memory_ != nullptr) {
    if (count != 0) std::memcpy(destination, memory_ + offset, count);
    return;
  }
  const GffReaderWindow& window = windows_[block][recent_window_[block]];
  // Unsigned: an offset before the window's start is far past its end.
  const std::uint64_t at = offset - window.start;
  if (at < window.size && count <= window.size - at) {
    std::memcpy(destination, window.bytes + at, count);
    return;
  }
  ReadOutsideWindow(block, offset, destination, count, seek_description, read_description);
}

inline bool GffReader::FindFieldEntry(std::uint32_t field_index, GffFieldEntry* entry) {
  if (field_index >= header_.field_count) return false;
  ReadInsideBlock(
      kFieldBlock,
      static_cast<std::uint64_t>(field_index) * sizeof(GffFieldEntry) + header_.field_offset, entry,
      sizeof(*entry), "(ULONGLONG) FieldIndex * sizeof( GFF_FIELD_ENTRY ) + m_Header.FieldOffset",
      "&FieldEntry");
  return true;
}

inline bool GffReader::FindStructEntry(std::uint32_t struct_index, GffStructEntry* entry) {
  if (struct_index >= header_.struct_count) return false;
  ReadInsideBlock(
      kStructBlock,
      static_cast<std::uint64_t>(struct_index) * sizeof(GffStructEntry) + header_.struct_offset,
      entry, sizeof(*entry),
      "(ULONGLONG) StructIndex * sizeof( GFF_STRUCT_ENTRY ) + m_Header.StructOffset",
      "&StructEntry");
  return true;
}

inline bool GffReader::FindLabel(std::uint32_t label_index, char label[16]) {
  if (label_index >= header_.label_count) return false;
  ReadInsideBlock(
      kLabelBlock,
      static_cast<std::uint64_t>(label_index) * sizeof(GffLabelEntry) + header_.label_offset, label,
      sizeof(GffLabelEntry),
      "(ULONGLONG) LabelIndex * sizeof( GFF_LABEL_ENTRY ) + m_Header.LabelOffset", "&LabelEntry");
  return true;
}

inline bool GffReader::FindFieldIndex(const GffStructEntry& entry, std::uint32_t i,
                                      std::uint32_t* index) {
  const std::uint64_t offset = entry.data_or_data_offset + 4ull * i;
  if (offset + sizeof(GffFieldIndex) > header_.field_indices_count) return false;
  ReadInsideBlock(kFieldIndexBlock, offset + header_.field_indices_offset, index, sizeof(*index),
                  "(ULONGLONG) IndexOffset * sizeof( FIELD_INDEX ) + "
                  "Struct->DataOrDataOffset + m_Header.FieldIndiciesOffset",
                  "&FieldIndex");
  return true;
}

inline bool GffReader::FindFieldByNumber(const GffStructEntry& entry, std::uint32_t i,
                                         GffFieldEntry* field) {
  if (i >= entry.field_count) return false;
  std::uint32_t field_index = entry.data_or_data_offset;
  if (entry.field_count != 1 && !FindFieldIndex(entry, i, &field_index)) return false;
  return FindFieldEntry(field_index, field);
}

inline GffFieldEntry GffReader::ReadFieldEntry(std::uint32_t field_index) {
  GffFieldEntry entry;
  if (!FindFieldEntry(field_index, &entry)) Fail("Illegal field index.");
  return entry;
}

inline GffStructEntry GffReader::ReadStructEntry(std::uint32_t struct_index) {
  GffStructEntry entry;
  if (!FindStructEntry(struct_index, &entry)) Fail("Illegal struct index.");
  return entry;
}

inline void GffReader::ReadLabel(std::uint32_t label_index, char label[16]) {
  if (!FindLabel(label_index, label)) Fail("Illegal label index.");
}

inline GffFieldEntry GffReader::ReadFieldByNumber(const GffStructEntry& entry, std::uint32_t i) {
  if (i >= entry.field_count) Fail("Illegal field index.");
  std::uint32_t field_index = entry.data_or_data_offset;
  if (entry.field_count != 1 && !FindFieldIndex(entry, i, &field_index)) {
    Fail("Illegal field indicies index.");
  }
  return ReadFieldEntry(field_index);
}

inline const std::uint8_t* GffReader::FieldIndexRunInMemory(const GffStructEntry& entry) const {
  const std::uint64_t count = entry.field_count;
  if (memory_ == nullptr || count < 2 || count > 0x3FFFFFFF) return nullptr;
  if (entry.data_or_data_offset + 4 * count > header_.field_indices_count) return nullptr;
  return memory_ + header_.field_indices_offset + entry.data_or_data_offset;
}

inline bool GffReader::FindFieldData(std::uint64_t offset, void* destination, std::uint32_t count) {
  if (offset + count > header_.field_data_count) return false;
  ReadInsideBlock(kFieldDataBlock, header_.field_data_offset + offset, destination, count,
                  "FieldDataOffset", "Buffer");
  return true;
}

inline bool GffReader::FindListIndices(std::uint64_t offset, void* destination,
                                       std::uint32_t count) {
  if (offset + count > header_.list_indices_count) return false;
  ReadInsideBlock(kListIndexBlock, header_.list_indices_offset + offset, destination, count,
                  "ListIndiciesOffset", "Buffer");
  return true;
}

[[gnu::always_inline]] inline bool GffReader::MeasureRawData(const GffFieldEntry& field,
                                                             std::uint32_t* size,
                                                             bool* is_complex) {
  *is_complex = true;
  switch (field.type) {
    case kGffByte:
    case kGffChar:
      *size = 1;
      *is_complex = false;
      return true;
    case kGffWord:
    case kGffShort:
      *size = 2;
      *is_complex = false;
      return true;
    case kGffDword:
    case kGffInt:
    case kGffFloat:
      *size = 4;
      *is_complex = false;
      return true;
    case kGffDword64:
    case kGffInt64:
    case kGffDouble:
      *size = 8;
      return true;
    case kGffType17:
      *size = 12;
      return true;
    case kGffCExoString:
    case kGffCExoLocString:
    case kGffVoid:
    case kGffCResRef:
      break;
    default:
      return false;
  }
  // Length-prefixed storage: a 32-bit length, or an 8-bit one for CResRef.
  const std::uint32_t prefix = field.type == kGffCResRef ? 1 : 4;
  std::uint32_t length = 0;
  try {
    if (prefix == 1) {
      std::uint8_t short_length = 0;
      if (!FindFieldData(field.data_or_data_offset, &short_length, 1)) return false;
      length = short_length;
    } else if (!FindFieldData(field.data_or_data_offset, &length, 4)) {
      return false;
    }
  } catch (const std::runtime_error&) {
    return false;
  }
  // The value must end inside the block and within 32 bits of offset.
  const std::uint64_t end = static_cast<std::uint64_t>(field.data_or_data_offset) + prefix + length;
  if (end > 0xFFFFFFFFu || end > header_.field_data_count) return false;
  *size = prefix + length;
  return true;
}

[[gnu::always_inline]] inline bool GffReader::CopyRawData(const GffFieldEntry& field,
                                                          bool is_complex, void* destination,
                                                          std::uint32_t size) {
  if (!is_complex) {
    // 1, 2 or 4 bytes, as MeasureRawData gives a value kept in the entry.
    switch (size) {
      case 1:
        std::memcpy(destination, &field.data_or_data_offset, 1);
        break;
      case 2:
        std::memcpy(destination, &field.data_or_data_offset, 2);
        break;
      default:
        std::memcpy(destination, &field.data_or_data_offset, 4);
        break;
    }
    return true;
  }
  try {
    return FindFieldData(field.data_or_data_offset, destination, size);
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_READER_H_
