// A small GFF V3.2 encoder for test fixtures. It shares no code with the
// product's writer: it turns a tree of structs and fields into bytes, can
// lay the blocks out in any order and can break the format on purpose.
#ifndef KESTRANE_TESTS_SUPPORT_GFF_GFF_ENCODER_H_
#define KESTRANE_TESTS_SUPPORT_GFF_GFF_ENCODER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrane {

namespace gfftest {

struct Struct;

struct Field {
  std::uint32_t type = 0;
  std::string label;              // stored as given, cut to 16 bytes
  std::vector<std::uint8_t> raw;  // simple: 1, 2 or 4 value bytes; complex: full storage
  std::vector<Struct> children;   // Struct field: children[0]; List field: the elements
};

struct Struct {
  std::uint32_t type = 0;
  std::vector<Field> fields;
};

// Field builders.
Field Byte(const std::string& label, std::uint8_t value);
Field Word(const std::string& label, std::uint16_t value);
Field Dword(const std::string& label, std::uint32_t value);
Field Int(const std::string& label, std::int32_t value);
Field Float(const std::string& label, float value);
Field Dword64(const std::string& label, std::uint64_t value);
Field Double(const std::string& label, double value);
Field ExoString(const std::string& label, const std::string& text);
Field ResRefField(const std::string& label, const std::string& name);  // length byte + bytes
Field LocString(
    const std::string& label, std::uint32_t str_ref,
    const std::vector<std::pair<std::uint32_t, std::string>>& substrings);  // (StringID, text)
Field Void(const std::string& label, const std::vector<std::uint8_t>& bytes);
Field StructField(const std::string& label, Struct child);
Field ListField(const std::string& label, std::vector<Struct> elements);
// Any type code with the given raw storage (for type 16, 17 and codes above).
Field RawField(std::uint32_t type, const std::string& label, std::vector<std::uint8_t> raw);

enum class Block { kStructs, kFields, kLabels, kFieldData, kFieldIndices, kListIndices };

struct EncodeOptions {
  std::string file_type = "GFF ";
  std::string file_version = "V3.2";
  // Order of the blocks after the header.
  std::vector<Block> order = {Block::kStructs,   Block::kFields,       Block::kLabels,
                              Block::kFieldData, Block::kFieldIndices, Block::kListIndices};
  bool deduplicate_labels = true;
  // The root's struct entry gets type 0xFFFFFFFF unless this is set, in
  // which case root.type is written as given.
  bool keep_root_type = false;
};

// Where the records of an encoded file lie (file offsets), for tests that
// break an invariant by patching words. Structs are numbered in depth-first
// pre-order from the root (a struct, then for each field in order the child
// of a Struct field or the elements of a List field, each followed by its
// descendants); fields struct by struct in that order; list runs in the
// order of their List fields.
struct Layout {
  std::vector<std::uint32_t> struct_entries;  // GffStructEntry per struct
  std::vector<std::uint32_t> field_entries;   // GffFieldEntry per field
  std::vector<std::uint32_t> list_runs;       // element count word per List field
};

// Blocks missing from options.order follow the listed ones in the default
// order. Simple types (0-5, 8) keep their 1-4 raw bytes in the field entry;
// Struct and List fields point at their children; every other type keeps its
// raw bytes in the field data block, except codes 16 and above 17 with at
// most 4 raw bytes, which are stored like simple values.
// Whether |bytes| start as a binary GFF file does (a header, "V3.2").
bool IsBinaryGff(const std::vector<std::uint8_t>& bytes);

std::vector<std::uint8_t> Encode(const Struct& root, const EncodeOptions& options = {});
std::vector<std::uint8_t> Encode(const Struct& root, const EncodeOptions& options, Layout* layout);

// Little-endian 32-bit word access into encoded bytes.
std::uint32_t GetWord(const std::vector<std::uint8_t>& bytes, std::size_t offset);
void PutWord(std::vector<std::uint8_t>* bytes, std::size_t offset, std::uint32_t value);

// The 56-byte header of encoded bytes, as fourteen words, for tests that
// break an invariant by editing it.
std::array<std::uint32_t, 14> ReadHeader(const std::vector<std::uint8_t>& bytes);
void WriteHeader(std::vector<std::uint8_t>* bytes, const std::array<std::uint32_t, 14>& header);

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace gfftest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_GFF_GFF_ENCODER_H_
