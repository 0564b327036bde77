#include "gff/gff_serializer.h"

#include <cstring>
#include <stdexcept>

namespace {

constexpr std::uint64_t kMaxWord = 0xFFFFFFFFu;

[[noreturn]] void ThrowTooLarge() { throw std::runtime_error("GFF file is too large."); }

std::uint32_t Checked(std::uint64_t value) {
  if (value > kMaxWord) ThrowTooLarge();
  return static_cast<std::uint32_t>(value);
}

bool IsStructField(const GffFieldNode& field) { return field.Type() == kGffStruct; }
bool IsListField(const GffFieldNode& field) { return field.Type() == kGffList; }
bool HasComplexData(const GffFieldNode& field) {
  return (field.Flags() & FieldHasData) && (field.Flags() & FieldIsComplex) && field.HasDataBytes();
}

// The running offsets of the field data and list indices blocks: a field's
// DataOrDataOffset is where its value or its list run starts.
struct ValueCursor {
  std::uint32_t data = 0;
  std::uint32_t lists = 0;

  // A field entry's DataOrDataOffset: the child's StructIndex for a Struct
  // field, the value bytes themselves for a simple value, else the offset in
  // the field data or list indices block (0 when it has neither).
  std::uint32_t Next(const GffFieldNode& field) {
    std::uint32_t offset = 0;
    if (HasComplexData(field)) {
      offset = data;
      data += static_cast<std::uint32_t>(field.DataSize());
    }
    if (IsListField(field)) {
      offset = lists;
      lists += 4 + 4 * static_cast<std::uint32_t>(field.List().size());
    }
    if (IsStructField(field)) {
      if (const GffStructNode* child = field.Struct()) return child->StructIndex;
    }
    if ((field.Flags() & FieldHasData) && !(field.Flags() & FieldIsComplex)) {
      std::uint32_t value = 0;
      const std::size_t size = field.DataSize();
      if (size != 0) std::memcpy(&value, field.Data(), size < 4 ? size : 4);
      return value;
    }
    return offset;
  }
};

}  // namespace

void GffLabelNumbers::Clear() {
  // A tree of a few hundred labels needs no more; a larger one grows.
  slots_.assign(64, 0);
  count_ = 0;
}

std::uint32_t GffLabelNumbers::Find(std::uint32_t id) const {
  const std::uint64_t key = std::uint64_t{id} + 1;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = Home(id, mask);; at = (at + 1) & mask) {
    const std::uint64_t slot = slots_[at];
    if (slot == 0) return kNone;
    if (slot >> 32 == key) return static_cast<std::uint32_t>(slot);
  }
}

void GffLabelNumbers::Add(std::uint32_t id, std::uint32_t index) {
  if (2 * (count_ + 1) > slots_.size()) Grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = Home(id, mask);
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = (std::uint64_t{id} + 1) << 32 | index;
  ++count_;
}

void GffLabelNumbers::Grow() {
  std::vector<std::uint64_t> slots(2 * slots_.size(), 0);
  const std::size_t mask = slots.size() - 1;
  for (std::uint64_t slot : slots_) {
    if (slot == 0) continue;
    std::size_t at = Home(static_cast<std::uint32_t>((slot >> 32) - 1), mask);
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = slot;
  }
  slots_.swap(slots);
}

GFF_HEADER LayOutGffHeader(std::uint32_t file_type, const GffBlockSizes& sizes,
                           bool sequentialized) {
  const std::uint64_t structs = 12 * sizes.StructCount;
  const std::uint64_t fields = 12 * sizes.FieldCount;
  const std::uint64_t labels = 16 * sizes.LabelCount;
  GFF_HEADER h{};
  h.FileType = file_type;
  h.FileVersion = GffFourCC("V3.2");
  h.StructCount = Checked(sizes.StructCount);
  h.FieldCount = Checked(sizes.FieldCount);
  h.LabelCount = Checked(sizes.LabelCount);
  h.FieldDataCount = Checked(sizes.FieldDataCount);
  h.FieldIndiciesCount = Checked(sizes.FieldIndiciesCount);
  h.ListIndiciesCount = Checked(sizes.ListIndiciesCount);
  // Either order ends at the same file size; it must fit as well.
  Checked(sizeof(GFF_HEADER) + structs + fields + labels + sizes.FieldDataCount +
          sizes.FieldIndiciesCount + sizes.ListIndiciesCount);
  if (sequentialized) {
    h.StructOffset = sizeof(GFF_HEADER);
    h.FieldOffset = Checked(h.StructOffset + structs);
    h.LabelOffset = Checked(h.FieldOffset + fields);
    h.FieldDataOffset = Checked(h.LabelOffset + labels);
    h.FieldIndiciesOffset = Checked(h.FieldDataOffset + sizes.FieldDataCount);
    h.ListIndiciesOffset = Checked(h.FieldIndiciesOffset + sizes.FieldIndiciesCount);
  } else {
    h.LabelOffset = sizeof(GFF_HEADER);
    h.FieldDataOffset = Checked(h.LabelOffset + labels);
    h.FieldIndiciesOffset = Checked(h.FieldDataOffset + sizes.FieldDataCount);
    h.StructOffset = Checked(h.FieldIndiciesOffset + sizes.FieldIndiciesCount);
    h.ListIndiciesOffset = Checked(h.StructOffset + structs);
    h.FieldOffset = Checked(h.ListIndiciesOffset + sizes.ListIndiciesCount);
  }
  return h;
}

GffSerializer::GffSerializer(GffStructNode* root, std::vector<GffStructNode*>* node_order,
                             std::uint32_t file_type)
    : nodes_(*node_order), file_type_(file_type) {
  NumberNodes(root);
  streamed_ = LayOutGffHeader(file_type_, sizes_, false);
}

// Depth-first pre-order: a node, then for each field in order the child of a
// Struct field or the elements of a List field, each with its descendants.
// Each node's fields are measured and their labels numbered as the node is
// reached, which is node order.
void GffSerializer::NumberNodes(GffStructNode* root) {
  nodes_.clear();
  label_index_.Clear();
  labels_.clear();
  std::vector<GffStructNode*> pending{root};
  while (!pending.empty()) {
    GffStructNode* node = pending.back();
    pending.pop_back();
    node->StructIndex = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(node);
    MeasureFields(*node);
    const GffCompactVector<GffFieldNode>& fields = node->fields;
    for (std::size_t f = fields.size(); f > 0; --f) {
      const GffFieldNode& field = fields[f - 1];
      if (IsStructField(field)) {
        if (GffStructNode* child = field.Struct()) pending.push_back(child);
      } else if (IsListField(field)) {
        const GffNodeList<GffStructNode>& list = field.List();
        for (std::size_t e = list.size(); e > 0; --e) pending.push_back(list[e - 1].get());
      }
    }
  }
  sizes_.StructCount = nodes_.size();
}

// Labels in order of first use, each distinct label once: equal label bytes
// are equal ids of the label table, so the map is indexed by id. Block sizes
// add up the node's share.
void GffSerializer::MeasureFields(const GffStructNode& node) {
  const std::uint64_t count = node.fields.size();
  sizes_.FieldCount += count;
  if (count >= 2) sizes_.FieldIndiciesCount += 4 * count;
  for (const GffFieldNode& field : node.fields) {
    if (label_index_.Find(field.LabelId()) == GffLabelNumbers::kNone) {
      label_index_.Add(field.LabelId(), static_cast<std::uint32_t>(sizes_.LabelCount++));
      const char* label = field.Label();
      labels_.insert(labels_.end(), label, label + 16);
    }
    if (HasComplexData(field)) sizes_.FieldDataCount += field.DataSize();
    if (IsListField(field)) sizes_.ListIndiciesCount += 4 + 4 * field.List().size();
  }
}

std::uint64_t GffSerializer::file_size() const {
  return static_cast<std::uint64_t>(streamed_.FieldOffset) + 12 * sizes_.FieldCount;
}

std::uint64_t GffSerializer::BlockSize(BlockId block) const {
  switch (block) {
    case kLabels:
      return labels_.size();
    case kFieldData:
      return sizes_.FieldDataCount;
    case kFieldIndices:
      return sizes_.FieldIndiciesCount;
    case kStructs:
      return 12 * sizes_.StructCount;
    case kListIndices:
      return sizes_.ListIndiciesCount;
    case kFields:
      return 12 * sizes_.FieldCount;
  }
  return 0;
}

std::uint32_t GffSerializer::BlockOffset(const GFF_HEADER& header, BlockId block) {
  switch (block) {
    case kLabels:
      return header.LabelOffset;
    case kFieldData:
      return header.FieldDataOffset;
    case kFieldIndices:
      return header.FieldIndiciesOffset;
    case kStructs:
      return header.StructOffset;
    case kListIndices:
      return header.ListIndiciesOffset;
    case kFields:
      return header.FieldOffset;
  }
  return 0;
}

GffChunkedOutput::GffChunkedOutput(GffWriteContext& context)
    : context_(context), chunk_(new std::uint8_t[kChunkSize]) {}

void GffChunkedOutput::Put(const void* bytes, std::size_t count) {
  const std::uint8_t* from = static_cast<const std::uint8_t*>(bytes);
  while (count != 0) {
    if (used_ == kChunkSize) Flush();
    const std::size_t room = kChunkSize - used_;
    const std::size_t part = count < room ? count : room;
    std::memcpy(chunk_.get() + used_, from, part);
    used_ += part;
    from += part;
    count -= part;
  }
}

void GffChunkedOutput::Flush() {
  context_.Write(chunk_.get(), static_cast<std::uint32_t>(used_));
  used_ = 0;
}

void GffSerializer::FillBlock(BlockId block, GffChunkedOutput& out) {
  switch (block) {
    case kLabels:
      out.Put(labels_.data(), labels_.size());
      break;
    case kFieldData:
      FillFieldData(out);
      break;
    case kFieldIndices:
      FillFieldIndices(out);
      break;
    case kStructs:
      FillStructs(out);
      break;
    case kListIndices:
      FillListIndices(out);
      break;
    case kFields:
      FillFields(out);
      break;
  }
}

void GffSerializer::FillFieldData(GffChunkedOutput& out) {
  for (GffStructNode* node : nodes_) {
    for (const GffFieldNode& field : node->fields) {
      if (HasComplexData(field)) out.Put(field.Data(), field.DataSize());
    }
  }
}

// Fields are numbered struct by struct in node order; a struct with two or
// more owns a run of their indices.
void GffSerializer::FillFieldIndices(GffChunkedOutput& out) {
  std::uint32_t next_field = 0;
  for (GffStructNode* node : nodes_) {
    const std::size_t count = node->fields.size();
    if (count >= 2) {
      for (std::size_t i = 0; i < count; ++i)
        out.PutWord(next_field + static_cast<std::uint32_t>(i));
    }
    next_field += static_cast<std::uint32_t>(count);
  }
}

// A struct with one field names it directly; one with more names the start
// of its run of field indices; one with none keeps what it had.
void GffSerializer::FillStructs(GffChunkedOutput& out) {
  std::uint32_t next_field = 0;
  std::uint32_t indices_position = 0;
  for (GffStructNode* node : nodes_) {
    const std::size_t count = node->fields.size();
    if (count == 1) {
      node->DataOrDataOffset = next_field;
    } else if (count >= 2) {
      node->DataOrDataOffset = indices_position;
      indices_position += 4 * static_cast<std::uint32_t>(count);
    }
    next_field += static_cast<std::uint32_t>(count);
    out.PutWord(node->Type);
    out.PutWord(node->DataOrDataOffset);
    out.PutWord(static_cast<std::uint32_t>(count));
  }
}

void GffSerializer::FillListIndices(GffChunkedOutput& out) {
  for (GffStructNode* node : nodes_) {
    for (const GffFieldNode& field : node->fields) {
      if (!IsListField(field)) continue;
      const GffNodeList<GffStructNode>& list = field.List();
      out.PutWord(static_cast<std::uint32_t>(list.size()));
      for (const SharedRef<GffStructNode>& element : list) out.PutWord(element->StructIndex);
    }
  }
}

void GffSerializer::FillFields(GffChunkedOutput& out) {
  ValueCursor cursor;
  for (GffStructNode* node : nodes_) {
    for (const GffFieldNode& field : node->fields) {
      out.PutWord(field.Type());
      out.PutWord(label_index_.Find(field.LabelId()));
      out.PutWord(cursor.Next(field));
    }
  }
}

void GffSerializer::WriteStreamed(GffWriteContext& context, bool sequentialize) {
  GFF_HEADER placeholder{};
  placeholder.FileType = file_type_;
  placeholder.FileVersion = GffFourCC("V3.2");
  context.Write(&placeholder, sizeof(placeholder));

  // Written block by block as each is produced, in chunks: never a write
  // per record.
  {
    GffChunkedOutput out(context);
    for (BlockId id : kWriteOrder) {
      FillBlock(id, out);
      out.Flush();
    }
  }
  context.SeekOffset(0, "Write Finalized Header");
  context.Write(&streamed_, sizeof(streamed_));
  if (!sequentialize) return;

  const GFF_HEADER final_header = LayOutGffHeader(file_type_, sizes_, true);
  std::vector<std::uint8_t> file(file_size());
  std::memcpy(file.data(), &final_header, sizeof(final_header));
  for (BlockId id : kWriteOrder) {
    context.Read(file.data() + BlockOffset(final_header, id),
                 static_cast<std::uint32_t>(BlockSize(id)));
  }
  context.SeekOffset(0, "Write Sequentialized File Contents");
  context.Write(file.data(), static_cast<std::uint32_t>(file.size()));
}

// The bytes the streamed algorithm leaves in a fresh stream, produced in
// file order: the finished header, then each block where it belongs.
void GffSerializer::WriteFinished(GffWriteContext& context, bool sequentialize) {
  static constexpr BlockId kSequentializedOrder[6] = {kStructs,   kFields,       kLabels,
                                                      kFieldData, kFieldIndices, kListIndices};
  const GFF_HEADER header = sequentialize ? LayOutGffHeader(file_type_, sizes_, true) : streamed_;
  GffChunkedOutput out(context);
  out.Put(&header, sizeof(header));
  for (BlockId id : sequentialize ? kSequentializedOrder : kWriteOrder) FillBlock(id, out);
  out.Flush();
}
