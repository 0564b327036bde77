// A GFF document as an editable tree, filled by deep copies from a reader
// and serialized back as GFF V3.2.
#ifndef KESTRANE_GFF_GFF_WRITER_H_
#define KESTRANE_GFF_GFF_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gff/gff_field_data.h"
#include "gff/gff_node_list.h"
#include "gff/gff_reader.h"
#include "resman/shared_ref.h"

class GffWriteContext;
class GffWriter;

inline constexpr std::uint32_t FieldIsComplex = 1;
inline constexpr std::uint32_t FieldHasData = 2;
inline constexpr std::uint32_t WriteFlagSequentialize = 1;
inline constexpr std::uint32_t kGffCopyDepth = 32;

struct GffStructNode;

// A field of a struct node. Copying a field shares its child nodes. A tree
// holds about one node per field of its file, so a field takes no heap
// memory of its own unless its value is longer than a few bytes.
struct GffFieldNode {
  std::uint32_t Type = 0;
  std::uint32_t Flags = 0;
  char Label[16] = {};
  std::uint32_t LabelIndex = 0;
  std::uint32_t Value = 0;
  GffFieldData Data;
  SharedRef<GffStructNode> Struct;
  GffNodeList<GffStructNode> List;
};

struct GffStructNode {
  virtual ~GffStructNode() = default;
  std::uint32_t Type = 0;
  std::uint32_t DataOrDataOffset = 0;
  std::uint32_t StructIndex = 0;
  std::vector<GffFieldNode> Fields;
};

// A struct node of a writer's tree; keeps the node alive.
class GffWriterStruct {
 public:
  GffWriterStruct() = default;
  GffWriterStruct(GffWriter* writer, SharedRef<GffStructNode> node)
      : writer_(writer), node_(std::move(node)) {}

  bool GetListElement(const char* label, std::uint32_t element, GffWriterStruct* child) const;
  void DeleteField(const char* label);
  GffFieldNode& FindOrAddField(std::uint32_t type, const char* label, bool* created);
  GffWriterStruct GetOrCreateStruct(const char* label, std::uint32_t struct_type);
  GffFieldNode& GetOrCreateList(const char* label);
  GffWriterStruct AppendListElement(const char* label, std::uint32_t struct_type);
  void CopyStruct(const GffReaderStruct& source, std::uint32_t depth);
  void CopyField(const GffReaderStruct& source, std::uint32_t index, std::uint32_t depth);

  GffStructNode* node() const { return node_.get(); }

 private:
  // The field's position in the node, or -1.
  std::ptrdiff_t FindField(const char* label) const;

  GffWriter* writer_ = nullptr;
  SharedRef<GffStructNode> node_;
};

class GffWriter {
 public:
  GffWriter();
  virtual ~GffWriter();

  GffWriterStruct GetRootStruct();
  void InitializeFromReader(const GffReader& reader);

  // |file_type| 0 means the writer's own ("GFF " unless changed).
  void Write(GffWriteContext& context, std::uint32_t file_type, std::uint32_t flags);
  // Never throws; false on any failure, leaving |path| as it was.
  bool Commit(const std::string& path, std::uint32_t file_type, std::uint32_t flags);

  std::uint32_t FileType;

 private:
  // The file's bytes as Write would leave them in a fresh stream.
  std::vector<std::uint8_t> BuildFile(std::uint32_t file_type, std::uint32_t flags);

  SharedRef<GffStructNode> root_;
  std::vector<GffStructNode*> node_order_;
};

#endif  // KESTRANE_GFF_GFF_WRITER_H_
