// A small GFF V3.2 encoder for test fixtures. It shares no code with the
// product's writer: it turns a tree of structs and fields into bytes, can
// lay the blocks out in any order and can break the format on purpose.
#ifndef KESTRANE_TESTS_SUPPORT_GFF_GFF_ENCODER_H_
#define KESTRANE_TESTS_SUPPORT_GFF_GFF_ENCODER_H_

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
Field LocString(const std::string& label, std::uint32_t str_ref,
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
  std::vector<Block> order = {Block::kStructs,    Block::kFields,       Block::kLabels,
                              Block::kFieldData,  Block::kFieldIndices, Block::kListIndices};
  bool deduplicate_labels = true;
};

std::vector<std::uint8_t> Encode(const Struct& root, const EncodeOptions& options = {});

// The 56-byte header of encoded bytes, as fourteen words, for tests that
// break an invariant by editing it.
std::array<std::uint32_t, 14> ReadHeader(const std::vector<std::uint8_t>& bytes);
void WriteHeader(std::vector<std::uint8_t>* bytes, const std::array<std::uint32_t, 14>& header);

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace gfftest

#endif  // KESTRANE_TESTS_SUPPORT_GFF_GFF_ENCODER_H_
