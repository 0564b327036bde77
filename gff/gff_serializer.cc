#include "gff/gff_serializer.h"

#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace {

constexpr std::uint64_t kMaxWord = 0xFFFFFFFFu;

[[noreturn]] void ThrowTooLarge() { throw std::runtime_error("GFF file is too large."); }

std::uint32_t Checked(std::uint64_t value) {
  if (value > kMaxWord) ThrowTooLarge();
  return static_cast<std::uint32_t>(value);
}

void PutWord(std::uint8_t* out, std::uint32_t value) { std::memcpy(out, &value, 4); }

// The label map's key: all 16 bytes of a label record.
struct LabelKey {
  std::uint64_t low, high;
  bool operator==(const LabelKey& other) const { return low == other.low && high == other.high; }
};

struct LabelKeyHash {
  std::size_t operator()(const LabelKey& key) const {
    std::uint64_t h = key.low * 0x9E3779B97F4A7C15ull;
    h ^= (key.high + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2)) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

bool IsStructField(const GffFieldNode& field) { return field.Type == GFF_Struct; }
bool IsListField(const GffFieldNode& field) { return field.Type == GFF_List; }
bool HasComplexData(const GffFieldNode& field) {
  return (field.Flags & FieldHasData) && (field.Flags & FieldIsComplex) && !field.Data.empty();
}

// A field entry's DataOrDataOffset: the child's StructIndex for a Struct
// field, the value bytes themselves for a simple value, else the offset the
// field data or list indices block gave it.
std::uint32_t EntryValue(GffFieldNode& field) {
  if (IsStructField(field) && field.Struct) return field.Value = field.Struct->StructIndex;
  if ((field.Flags & FieldHasData) && !(field.Flags & FieldIsComplex)) {
    std::uint32_t value = 0;
    if (!field.Data.empty()) {
      std::memcpy(&value, field.Data.data(), field.Data.size() < 4 ? field.Data.size() : 4);
    }
    return value;
  }
  return field.Value;
}

}  // namespace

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
  AssignLabels();
  CountBlocks();
  streamed_ = LayOutGffHeader(file_type_, sizes_, false);
}

// Depth-first pre-order: a node, then for each field in order the child of a
// Struct field or the elements of a List field, each with its descendants.
void GffSerializer::NumberNodes(GffStructNode* root) {
  nodes_.clear();
  std::vector<GffStructNode*> pending{root};
  while (!pending.empty()) {
    GffStructNode* node = pending.back();
    pending.pop_back();
    node->StructIndex = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(node);
    const std::vector<GffFieldNode>& fields = node->Fields;
    for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
      if (IsStructField(*field)) {
        if (field->Struct) pending.push_back(field->Struct.get());
      } else if (IsListField(*field)) {
        for (std::size_t e = field->List.size(); e > 0; --e) {
          pending.push_back(field->List[e - 1].get());
        }
      }
    }
  }
}

void GffSerializer::AssignLabels() {
  std::unordered_map<LabelKey, std::uint32_t, LabelKeyHash> map;
  map.reserve(256);
  labels_.clear();
  for (GffStructNode* node : nodes_) {
    for (GffFieldNode& field : node->Fields) {
      LabelKey key;
      std::memcpy(&key, field.Label, sizeof(key));
      auto [at, added] = map.try_emplace(key, static_cast<std::uint32_t>(map.size()));
      if (added) labels_.insert(labels_.end(), field.Label, field.Label + 16);
      field.LabelIndex = at->second;
    }
  }
  sizes_.LabelCount = map.size();
}

void GffSerializer::CountBlocks() {
  sizes_.StructCount = nodes_.size();
  for (const GffStructNode* node : nodes_) {
    const std::uint64_t count = node->Fields.size();
    sizes_.FieldCount += count;
    if (count >= 2) sizes_.FieldIndiciesCount += 4 * count;
    for (const GffFieldNode& field : node->Fields) {
      if (HasComplexData(field)) sizes_.FieldDataCount += field.Data.size();
      if (IsListField(field)) sizes_.ListIndiciesCount += 4 + 4 * field.List.size();
    }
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

void GffSerializer::FillBlock(BlockId block, std::uint8_t* out) {
  switch (block) {
    case kLabels:
      if (!labels_.empty()) std::memcpy(out, labels_.data(), labels_.size());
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

void GffSerializer::FillFieldData(std::uint8_t* out) {
  std::uint32_t position = 0;
  for (GffStructNode* node : nodes_) {
    for (GffFieldNode& field : node->Fields) {
      if (!HasComplexData(field)) continue;
      field.Value = position;
      std::memcpy(out + position, field.Data.data(), field.Data.size());
      position += static_cast<std::uint32_t>(field.Data.size());
    }
  }
}

// A struct with one field names it directly; one with more owns a run of
// field indices. Fields are numbered struct by struct in node order.
void GffSerializer::FillFieldIndices(std::uint8_t* out) {
  std::uint32_t next_field = 0;
  std::uint32_t position = 0;
  for (GffStructNode* node : nodes_) {
    const std::size_t count = node->Fields.size();
    if (count == 1) {
      node->DataOrDataOffset = next_field++;
    } else if (count >= 2) {
      node->DataOrDataOffset = position;
      for (std::size_t i = 0; i < count; ++i, position += 4) PutWord(out + position, next_field++);
    }
  }
}

void GffSerializer::FillStructs(std::uint8_t* out) {
  for (const GffStructNode* node : nodes_) {
    PutWord(out, node->Type);
    PutWord(out + 4, node->DataOrDataOffset);
    PutWord(out + 8, static_cast<std::uint32_t>(node->Fields.size()));
    out += 12;
  }
}

void GffSerializer::FillListIndices(std::uint8_t* out) {
  std::uint32_t position = 0;
  for (GffStructNode* node : nodes_) {
    for (GffFieldNode& field : node->Fields) {
      if (!IsListField(field)) continue;
      field.Value = position;
      PutWord(out + position, static_cast<std::uint32_t>(field.List.size()));
      position += 4;
      for (const SharedRef<GffStructNode>& element : field.List) {
        PutWord(out + position, element->StructIndex);
        position += 4;
      }
    }
  }
}

void GffSerializer::FillFields(std::uint8_t* out) {
  for (GffStructNode* node : nodes_) {
    for (GffFieldNode& field : node->Fields) {
      PutWord(out, field.Type);
      PutWord(out + 4, field.LabelIndex);
      PutWord(out + 8, EntryValue(field));
      out += 12;
    }
  }
}

void GffSerializer::WriteStreamed(GffWriteContext& context, bool sequentialize) {
  GFF_HEADER placeholder{};
  placeholder.FileType = file_type_;
  placeholder.FileVersion = GffFourCC("V3.2");
  context.Write(&placeholder, sizeof(placeholder));

  // One write per block, never one per record.
  std::vector<std::uint8_t> block;
  for (BlockId id : kWriteOrder) {
    block.assign(BlockSize(id), 0);
    FillBlock(id, block.data());
    context.Write(block.data(), static_cast<std::uint32_t>(block.size()));
  }
  block = {};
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

// One pass over the tree fills every block at once, each through its own
// cursor; the values each block assigns are the ones the separate fills
// assign, in the same order for any one field.
std::vector<std::uint8_t> GffSerializer::BuildImage(bool sequentialize) {
  const GFF_HEADER header = sequentialize ? LayOutGffHeader(file_type_, sizes_, true) : streamed_;
  std::vector<std::uint8_t> file(file_size());
  std::uint8_t* const base = file.data();
  std::memcpy(base, &header, sizeof(header));
  if (!labels_.empty()) std::memcpy(base + header.LabelOffset, labels_.data(), labels_.size());
  std::uint8_t* struct_out = base + header.StructOffset;
  std::uint8_t* field_out = base + header.FieldOffset;
  std::uint8_t* const data_out = base + header.FieldDataOffset;
  std::uint8_t* const indices_out = base + header.FieldIndiciesOffset;
  std::uint8_t* const lists_out = base + header.ListIndiciesOffset;
  std::uint32_t data_position = 0;
  std::uint32_t indices_position = 0;
  std::uint32_t lists_position = 0;
  std::uint32_t next_field = 0;

  for (GffStructNode* node : nodes_) {
    const std::size_t count = node->Fields.size();
    if (count == 1) {
      node->DataOrDataOffset = next_field;
    } else if (count >= 2) {
      node->DataOrDataOffset = indices_position;
      for (std::size_t i = 0; i < count; ++i, indices_position += 4) {
        PutWord(indices_out + indices_position, next_field + static_cast<std::uint32_t>(i));
      }
    }
    next_field += static_cast<std::uint32_t>(count);
    PutWord(struct_out, node->Type);
    PutWord(struct_out + 4, node->DataOrDataOffset);
    PutWord(struct_out + 8, static_cast<std::uint32_t>(count));
    struct_out += 12;

    for (GffFieldNode& field : node->Fields) {
      if (HasComplexData(field)) {
        field.Value = data_position;
        std::memcpy(data_out + data_position, field.Data.data(), field.Data.size());
        data_position += static_cast<std::uint32_t>(field.Data.size());
      }
      if (IsListField(field)) {
        field.Value = lists_position;
        PutWord(lists_out + lists_position, static_cast<std::uint32_t>(field.List.size()));
        lists_position += 4;
        for (const SharedRef<GffStructNode>& element : field.List) {
          PutWord(lists_out + lists_position, element->StructIndex);
          lists_position += 4;
        }
      }
      PutWord(field_out, field.Type);
      PutWord(field_out + 4, field.LabelIndex);
      PutWord(field_out + 8, EntryValue(field));
      field_out += 12;
    }
  }
  return file;
}
