// A GFF document as an editable tree, filled by deep copies from a reader
// and serialized back as GFF V3.2.
#ifndef KESTRANE_GFF_GFF_WRITER_H_
#define KESTRANE_GFF_GFF_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/hash_map.h"
#include "common/res_ref.h"
#include "common/shared_ref.h"
#include "gff/gff_arena.h"
#include "gff/gff_field_node.h"
#include "gff/gff_node_list.h"
#include "gff/gff_reader.h"

namespace kestrane {

class GffSerializer;
class GffTemplateFields;
class GffWriteContext;
class GffWriter;

inline constexpr std::uint32_t kWriteFlagSequentialize = 1;
inline constexpr std::uint32_t kGffCopyDepth = 32;

// A struct of a writer's tree, shared through SharedRef within the tree. A
// tree holds one node per struct record of its file, so the node is kept to
// 32 bytes (no virtual functions, as nothing derives from it, a one-pointer
// field vector, and its count in what would be padding). It lives in the
// tree's arena, which it names, so that its fields can allocate and give
// their blocks back.
struct GffStructNode final : SharedRefCounted {
  static SharedRef<GffStructNode> New(GffArena& arena, std::uint32_t type = 0) {
    return SharedRef<GffStructNode>(new (arena.Allocate(sizeof(GffStructNode)))
                                        GffStructNode(&arena, type));
  }
  // The node goes back to its own arena, its fields' blocks with it.
  static void operator delete(GffStructNode* node, std::destroying_delete_t) {
    GffArena* arena = node->arena_;
    node->~GffStructNode();
    arena->Free(reinterpret_cast<std::uint8_t*>(node), sizeof(GffStructNode));
  }

  // Only the delete above calls it; nodes are made by New alone.
  ~GffStructNode() { fields.Release(*arena_); }

  GffArena& arena() const { return *arena_; }

  std::uint32_t type = 0;
  std::uint32_t data_or_data_offset = 0;  // written by the serializer
  std::uint32_t struct_index = 0;         // written by the serializer
  GffCompactVector<GffFieldNode> fields;

 private:
  GffStructNode(GffArena* arena, std::uint32_t node_type) : type(node_type), arena_(arena) {}

  GffArena* arena_;
};
static_assert(sizeof(GffStructNode) == 32);

// A struct node of a writer's tree; keeps the node alive within the tree,
// whose arena holds it: a handle must not outlive its writer.
class GffWriterStruct {
 public:
  GffWriterStruct() = default;
  // A handle of |node|, whose tree's labels are in |labels|, which
  // outlives the handle as the tree does. Not a shared pointer: the trees
  // of a run on every thread share one table, and a handle is made for
  // each instance a run refreshes.
  GffWriterStruct(GffLabelTable* labels, SharedRef<GffStructNode> node)
      : labels_(labels), node_(std::move(node)) {}

  bool GetListElement(const char* label, std::uint32_t element, GffWriterStruct* child) const;
  // Values of the first field with the label (matched as in DeleteField),
  // read from its bytes as the reader's getters of the same name read the
  // file; false when there is none, it has another type, or its bytes do not
  // hold a value of the type.
  bool GetCResRef(const char* label, ResRef* name) const;
  bool GetCExoString(const char* label, std::string* text) const;
  bool GetFloat(const char* label, float* value) const;
  void DeleteField(const char* label);
  GffFieldNode& FindOrAddField(std::uint32_t type, const char* label, bool* created);
  GffWriterStruct GetOrCreateStruct(const char* label, std::uint32_t struct_type);
  GffFieldNode& GetOrCreateList(const char* label);
  GffWriterStruct AppendListElement(const char* label, std::uint32_t struct_type);
  void CopyStruct(const GffReaderStruct& source, std::uint32_t depth);
  void CopyField(const GffReaderStruct& source, std::uint32_t index, std::uint32_t depth);
  // For each field of |source| in order whose label this struct had when
  // the call began and that |excluded_labels| does not name (exactly):
  // DeleteField of the label, then CopyField of the source field with depth
  // budget 32. All or nothing: on failure (the copy's errors, or "GetFieldName
  // failed on TemplateStruct." for a source label that cannot be read) the
  // struct is left as it was.
  void ReplaceFields(const GffReaderStruct& source,
                     const std::vector<std::string>& excluded_labels);
  // The same from the copies made once of a source's fields, with labels
  // in this tree's table: the same result, or the same failure ("Type
  // mismatch when updating GFF field." is the only one such copies can
  // meet), leaving the struct as it was.
  void ReplaceFields(const GffTemplateFields& source,
                     const std::vector<std::string>& excluded_labels);

  GffStructNode* node() const { return node_.get(); }
  GffLabelTable& labels() const { return *labels_; }

 private:
  friend class GffWriter;
  // A handle of its writer's tree, which finds labels through the writer.
  GffWriterStruct(GffWriter* writer, GffLabelTable* labels, SharedRef<GffStructNode> node)
      : writer_(writer), labels_(labels), node_(std::move(node)) {}
  GffWriterStruct Handle(SharedRef<GffStructNode> node) const {
    return GffWriterStruct(writer_, labels_, std::move(node));
  }

  // The field's position in the node, or -1.
  std::ptrdiff_t FindField(const char* label) const;
  const GffFieldNode* FindValue(const char* label, std::uint32_t type) const;

  GffWriter* writer_ = nullptr;
  GffLabelTable* labels_ = nullptr;
  SharedRef<GffStructNode> node_;
};

// A tree is used by one thread at a time: its handles' lookups keep the
// label ids they found in the tree.
class GffWriter {
 public:
  // An empty tree whose labels go into |labels|: trees whose fields move
  // between them (and the template copies made for them) share one table,
  // which lasts as long as the last of them.
  explicit GffWriter(std::shared_ptr<GffLabelTable> labels = std::make_shared<GffLabelTable>());
  virtual ~GffWriter();

  const std::shared_ptr<GffLabelTable>& labels() const { return labels_; }

  GffWriterStruct GetRootStruct();
  void InitializeFromReader(const GffReader& reader);

  // |file_type| 0 means "GFF ".
  void Write(GffWriteContext& context, std::uint32_t file_type, std::uint32_t flags);
  // Never throws and reports nothing; false on any failure, leaving |path|
  // as it was. The run writes through Write, whose failures say why.
  bool Commit(const std::string& path, std::uint32_t file_type, std::uint32_t flags);

 private:
  friend class GffWriterStruct;
  // The label table's id of the label |name| (|length| bytes, at most 16),
  // if the table has it. The run's trees share their table with every
  // thread, which finds labels under a lock; the names a tree's handles ask
  // for are few, and their ids are kept here.
  bool FindLabelId(const char* name, std::size_t length, std::uint32_t* id);

  // The serializer of one write, with the tree numbered into node_order_
  // (which the caller clears once the write is over); throws "GFF file is
  // too large.".
  std::unique_ptr<GffSerializer> NumberForWrite(std::uint32_t file_type);

  std::shared_ptr<GffLabelTable> labels_;
  TextMap<std::uint32_t> label_ids_;
  // Every node and block of the tree; it ends after them.
  GffArena arena_;
  SharedRef<GffStructNode> root_;
  std::vector<GffStructNode*> node_order_;
  // The structs of the file the tree was read from: about as many as the
  // tree will have when written, so that the node order is made at its size
  // once rather than grown (a large tree would leave megabytes of the
  // smaller copies behind in the heap).
  std::size_t read_struct_count_ = 0;
};

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_WRITER_H_
