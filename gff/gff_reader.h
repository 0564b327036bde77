// Validating, read-only access to one GFF V3.2 file. Lookups read the few
// bytes they need from the mapped file when they are made.
#ifndef KESTRANE_GFF_GFF_READER_H_
#define KESTRANE_GFF_GFF_READER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/file_reader.h"
#include "common/res_ref.h"
#include "gff/gff_format.h"
#include "gff/str_ref_resolver.h"

class GffReader;
class GffCopier;

// A struct of an open reader; valid while the reader lives.
class GffReaderStruct {
 public:
  GffReaderStruct() = default;

  std::uint32_t GetType() const { return entry_.Type; }
  std::uint32_t GetFieldCount() const { return entry_.FieldCount; }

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

 private:
  friend class GffReader;
  friend class GffCopier;
  GffReaderStruct(GffReader* reader, const GFF_STRUCT_ENTRY& entry)
      : reader_(reader), entry_(entry) {}

  GffReader* reader_ = nullptr;
  GFF_STRUCT_ENTRY entry_{};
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
  // Over a GFF file held in memory; |bytes| must outlive the reader.
  GffReader(const std::uint8_t* bytes, std::size_t size, StrRefResolver* resolver);
  virtual ~GffReader();
  GffReader(const GffReader&) = delete;
  GffReader& operator=(const GffReader&) = delete;

  const GffReaderStruct& GetRootStruct() const { return root_; }
  const GFF_HEADER& GetHeader() const { return m_Header; }
  // The whole file, read once, to be kept in memory; throws when it cannot
  // be read.
  std::vector<std::uint8_t> ReadAllBytes();

  // Language of the CExoLocString substring that is preferred; always 0 here.
  std::uint32_t PreferredLanguage = 0;

 private:
  friend class GffReaderStruct;
  friend class GffCopier;

  // Mapped pages may leave memory; for a copy of a large file, which reads
  // it about from start to end.
  void DropResidentPages() { reader_.DropResidentPages(); }
  void Open(const std::string& path);
  void AttachOpenFile();
  bool ReadWholeFile();
  void ValidateHeader();

  // Entry lookups; each throws std::runtime_error with its message when the
  // index is out of range or the read fails.
  GFF_FIELD_ENTRY ReadFieldEntry(std::uint32_t field_index);
  GFF_STRUCT_ENTRY ReadStructEntry(std::uint32_t struct_index);
  void ReadLabel(std::uint32_t label_index, char label[16]);
  void ReadFieldEntryLabel(std::uint32_t label_index, char label[16]);
  std::uint32_t ReadFieldIndex(const GFF_STRUCT_ENTRY& entry, std::uint32_t i);
  GFF_FIELD_ENTRY ReadFieldByNumber(const GFF_STRUCT_ENTRY& entry, std::uint32_t i);
  // All FIELD_INDEX values of a struct with two or more fields, appended to
  // |run| in one read; false (|run| unchanged) when any of them could not be
  // read one by one either.
  bool ReadFieldIndexRun(const GFF_STRUCT_ENTRY& entry, std::vector<std::uint32_t>* run);
  // Reads of |count| bytes at |offset| into the field data or list indices
  // block; all of them must lie within the block.
  void ReadFieldData(std::uint64_t offset, void* destination, std::uint32_t count);
  void ReadListIndices(std::uint64_t offset, void* destination, std::uint32_t count);
  // The field whose 16 label bytes equal |wanted|; false on no match or on
  // any failure during the search.
  bool FindField(const GFF_STRUCT_ENTRY& entry, const char wanted[16], GFF_FIELD_ENTRY* field);
  bool FindFieldByLabel(const GFF_STRUCT_ENTRY& entry, const char* label, GFF_FIELD_ENTRY* field);
  // Value reads of a field's own storage; false on any failure.
  bool ReadLengthPrefixed(const GFF_FIELD_ENTRY& field, std::uint32_t* length);
  // The size of a field's value bytes as GetFieldRawData returns them, and
  // then the bytes themselves.
  bool MeasureRawData(const GFF_FIELD_ENTRY& field, std::uint32_t* size, bool* is_complex);
  bool CopyRawData(const GFF_FIELD_ENTRY& field, bool is_complex, void* destination,
                   std::uint32_t size);
  bool ReadListElement(const GFF_FIELD_ENTRY& field, std::uint32_t element, GffReaderStruct* child);
  bool ReadLocString(const GFF_FIELD_ENTRY& field, std::string* text);

  platform::OsFile file_ = platform::kInvalidFile;
  std::vector<std::uint8_t> bytes_;  // the file, when it was read whole
  FileReader reader_;
  GFF_HEADER m_Header{};
  GffReaderStruct root_;
  StrRefResolver* resolver_ = nullptr;
};

#endif  // KESTRANE_GFF_GFF_READER_H_
