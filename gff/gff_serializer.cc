#include "gff/gff_serializer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/thread_end.h"

namespace kestrane {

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

// The first four of |size| value bytes as a little-endian word, zero
// extended; put together in a register, as bytes stored one by one and read
// back as a word would wait on each other.
std::uint32_t LeadingWord(const std::uint8_t* bytes, std::size_t size) {
  switch (size) {
    case 0:
      return 0;
    case 1:
      return bytes[0];
    case 2:
      return bytes[0] | std::uint32_t{bytes[1]} << 8;
    case 3:
      return bytes[0] | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16;
    default: {
      std::uint32_t word;
      std::memcpy(&word, bytes, 4);
      return word;
    }
  }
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

namespace {

// The numbering no serializer of this thread holds, kept for the next tree
// with the pages it has made.
struct SpareNumbers {
  std::unique_ptr<GffLabelNumbers> numbers;
};

void DeleteSpareNumbers(void* spare) { delete static_cast<SpareNumbers*>(spare); }

// Not a thread_local object with a destructor: under mingw-w64 such a
// destructor runs on storage the runtime has already freed.
SpareNumbers& ThreadSpareNumbers() {
  thread_local SpareNumbers* spare = nullptr;
  if (spare == nullptr) {
    static platform::ThreadEndSlot* slot = new platform::ThreadEndSlot(&DeleteSpareNumbers);
    std::unique_ptr<SpareNumbers> fresh = std::make_unique<SpareNumbers>();
    slot->Set(fresh.get());
    spare = fresh.release();
  }
  return *spare;
}

}  // namespace

std::unique_ptr<GffLabelNumbers> GffLabelNumbers::Take() {
  std::unique_ptr<GffLabelNumbers> numbers = std::move(ThreadSpareNumbers().numbers);
  if (!numbers) numbers = std::make_unique<GffLabelNumbers>();
  numbers->Clear();
  return numbers;
}

void GffLabelNumbers::Return(std::unique_ptr<GffLabelNumbers> numbers) {
  SpareNumbers& spare = ThreadSpareNumbers();
  if (!spare.numbers) spare.numbers = std::move(numbers);
}

void GffLabelNumbers::Clear() {
  if (++stamp_ <= kNone) return;
  // Every stamp has been used: the slots are cleared once.
  for (const std::unique_ptr<std::uint64_t[]>& page : pages_) {
    if (page) std::fill(page.get(), page.get() + kPageMask + 1, std::uint64_t{0});
  }
  stamp_ = 1;
}

void GffLabelNumbers::Add(std::uint32_t id, std::uint32_t index) {
  const std::size_t page = id >> kPageBits;
  if (page >= pages_.size()) pages_.resize(page + 1);
  if (!pages_[page]) pages_[page].reset(new std::uint64_t[kPageMask + 1]());
  pages_[page][id & kPageMask] = stamp_ << 32 | index;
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
    : nodes_(*node_order), file_type_(file_type), label_index_(GffLabelNumbers::Take()) {
  NumberNodes(root);
  streamed_ = LayOutGffHeader(file_type_, sizes_, false);
}

GffSerializer::~GffSerializer() { GffLabelNumbers::Return(std::move(label_index_)); }

// Depth-first pre-order: a node, then for each field in order the child of a
// Struct field or the elements of a List field, each with its descendants.
// Each node's fields are measured and their labels numbered as the node is
// reached, which is node order.
void GffSerializer::NumberNodes(GffStructNode* root) {
  nodes_.clear();
  labels_.clear();
  std::vector<GffStructNode*> pending{root};
  while (!pending.empty()) {
    GffStructNode* node = pending.back();
    pending.pop_back();
    node->StructIndex = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(node);
    // The children go on in field order and are then turned round, so that
    // the first comes off first.
    const std::size_t first_child = pending.size();
    MeasureFields(*node, &pending);
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first_child), pending.end());
  }
  sizes_.StructCount = nodes_.size();
}

// Labels in order of first use, each distinct label once: equal label bytes
// are equal ids of the label table, so the map is indexed by id. Block sizes
// add up the node's share; the children of its Struct and List fields are
// appended to |children|.
void GffSerializer::MeasureFields(const GffStructNode& node,
                                  std::vector<GffStructNode*>* children) {
  const std::uint64_t count = node.fields.size();
  sizes_.FieldCount += count;
  if (count >= 2) sizes_.FieldIndiciesCount += 4 * count;
  std::uint64_t data = 0;
  std::uint64_t lists = 0;
  GffLabelNumbers::View numbers(*label_index_);
  for (const GffFieldNode& field : node.fields) {
    const std::uint32_t label = field.LabelId();
    if (numbers.Find(label) == GffLabelNumbers::kNone) {
      label_index_->Add(label, static_cast<std::uint32_t>(sizes_.LabelCount++));
      numbers = GffLabelNumbers::View(*label_index_);
      const char* bytes = field.Label();
      labels_.insert(labels_.end(), bytes, bytes + 16);
    }
    const std::uint32_t type = field.Type();
    if (type == kGffStruct) {
      if (GffStructNode* child = field.Struct()) children->push_back(child);
    } else if (type == kGffList) {
      const GffNodeList<GffStructNode>& list = field.List();
      lists += 4 + 4 * std::uint64_t{list.size()};
      for (const SharedRef<GffStructNode>& element : list) children->push_back(element.get());
    } else if (HasComplexData(field)) {
      data += field.DataSize();
    }
  }
  sizes_.FieldDataCount += data;
  sizes_.ListIndiciesCount += lists;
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
      out.PutWord(label_index_->Find(field.LabelId()));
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

void GffBlockWindow::PutSpilling(const void* bytes, std::size_t count) {
  const std::uint8_t* from = static_cast<const std::uint8_t*>(bytes);
  while (count != 0) {
    if (at_ == end_) Spill();
    const std::size_t room = static_cast<std::size_t>(end_ - at_);
    const std::size_t part = count < room ? count : room;
    std::memcpy(at_, from, part);
    at_ += part;
    from += part;
    count -= part;
  }
}

void GffBlockWindow::Spill() {
  const std::size_t size = held_size();
  context_->WriteAt(offset_, begin_, static_cast<std::uint32_t>(size));
  offset_ += size;
  at_ = begin_;
}

// Every node's struct entry and field entries, its run of field indices,
// its fields' data and its lists' indices, in node order: the values the
// per-block fills give, from one visit of each field.
void GffSerializer::FillInOnePass(GffBlockWindow* windows) {
  GffBlockWindow& structs = windows[kStructs];
  GffBlockWindow& fields = windows[kFields];
  GffBlockWindow& field_data = windows[kFieldData];
  GffBlockWindow& field_indices = windows[kFieldIndices];
  GffBlockWindow& list_indices = windows[kListIndices];
  std::uint32_t next_field = 0;
  std::uint32_t indices_position = 0;
  std::uint32_t data_position = 0;
  std::uint32_t lists_position = 0;
  const GffLabelNumbers::View numbers(*label_index_);
  for (GffStructNode* node : nodes_) {
    const GffCompactVector<GffFieldNode>& node_fields = node->fields;
    const std::uint32_t count = static_cast<std::uint32_t>(node_fields.size());
    if (count == 1) {
      node->DataOrDataOffset = next_field;
    } else if (count >= 2) {
      node->DataOrDataOffset = indices_position;
      indices_position += 4 * count;
      for (std::uint32_t i = 0; i < count; ++i) field_indices.PutWord(next_field + i);
    }
    structs.PutEntry(node->Type, node->DataOrDataOffset, count);
    next_field += count;

    for (const GffFieldNode& field : node_fields) {
      const std::uint32_t type = field.Type();
      const std::uint32_t flags = field.Flags();
      std::uint32_t value = 0;
      if (type == kGffStruct) {
        if (const GffStructNode* child = field.Struct()) value = child->StructIndex;
      } else if (type == kGffList) {
        const GffNodeList<GffStructNode>& list = field.List();
        const std::uint32_t elements = static_cast<std::uint32_t>(list.size());
        // A List field marked as holding a simple value names none.
        if ((flags & (FieldHasData | FieldIsComplex)) != FieldHasData) value = lists_position;
        lists_position += 4 + 4 * elements;
        list_indices.PutWord(elements);
        for (const SharedRef<GffStructNode>& element : list)
          list_indices.PutWord(element->StructIndex);
      } else if (flags & FieldHasData) {
        const std::size_t size = field.DataSize();
        if (flags & FieldIsComplex) {
          if (size != 0) {
            value = data_position;
            data_position += static_cast<std::uint32_t>(size);
            field_data.Put(field.Data(), size);
          }
        } else {
          value = LeadingWord(field.Data(), size);
        }
      }
      fields.PutEntry(type, numbers.FindNumbered(field.LabelId()), value);
    }
  }
}

// The bytes the streamed algorithm leaves in a fresh stream: the finished
// header and the blocks where they belong, each in a window of one arena
// laid out in file order, so that windows that hold their whole block
// (every one, in a file of up to a few hundred kilobytes) go out in one
// write.
void GffSerializer::WriteFinished(GffWriteContext& context, bool sequentialize,
                                  std::size_t window_size) {
  FinishInArena(context, sequentialize, window_size, nullptr);
}

// A file in memory is its own arena: every window holds its whole block in
// the block's place, so nothing is written or copied after the fill.
void GffSerializer::FinishInto(std::uint8_t* destination, bool sequentialize) {
  GffWriteContext nowhere;
  FinishInArena(nowhere, sequentialize, SIZE_MAX, destination);
}

void GffSerializer::FinishInArena(GffWriteContext& context, bool sequentialize,
                                  std::size_t window_size, std::uint8_t* file) {
  static constexpr BlockId kSequentializedOrder[6] = {kStructs,   kFields,       kLabels,
                                                      kFieldData, kFieldIndices, kListIndices};
  const BlockId* file_order = sequentialize ? kSequentializedOrder : kWriteOrder;
  const GFF_HEADER header = sequentialize ? LayOutGffHeader(file_type_, sizes_, true) : streamed_;
  if (window_size < 12) window_size = 12;  // room for an entry

  std::size_t arena_size = sizeof(header);
  for (int i = 0; i < 6; ++i) {
    const std::uint64_t size = BlockSize(file_order[i]);
    arena_size += static_cast<std::size_t>(size < window_size ? size : window_size);
  }
  std::unique_ptr<std::uint8_t[]> own_arena;
  if (file == nullptr) own_arena.reset(new std::uint8_t[arena_size]);
  std::uint8_t* const arena = file != nullptr ? file : own_arena.get();
  std::memcpy(arena, &header, sizeof(header));
  GffBlockWindow windows[6];
  std::uint8_t* next = arena + sizeof(header);
  for (int i = 0; i < 6; ++i) {
    const BlockId id = file_order[i];
    const std::uint64_t size = BlockSize(id);
    const std::size_t window = static_cast<std::size_t>(size < window_size ? size : window_size);
    windows[id] = GffBlockWindow(&context, next, window, BlockOffset(header, id));
    next += window;
  }

  windows[kLabels].Put(labels_.data(), labels_.size());
  FillInOnePass(windows);
  if (file != nullptr) {
    for (int i = 0; i < 6; ++i) {
      const GffBlockWindow& window = windows[file_order[i]];
      if (window.offset() != static_cast<std::uint64_t>(window.held() - file) ||
          window.held_size() != BlockSize(file_order[i]))
        throw std::logic_error("GFF blocks do not lie where the header puts them.");
    }
    return;
  }

  // What the windows still hold, neighbours in the arena and in the file
  // joined into one write.
  const std::uint8_t* run = arena;
  std::size_t run_size = sizeof(header);
  std::uint64_t run_offset = 0;
  for (int i = 0; i < 6; ++i) {
    const GffBlockWindow& window = windows[file_order[i]];
    if (window.held() == run + run_size && window.offset() == run_offset + run_size) {
      run_size += window.held_size();
      continue;
    }
    context.WriteAt(run_offset, run, static_cast<std::uint32_t>(run_size));
    run = window.held();
    run_size = window.held_size();
    run_offset = window.offset();
  }
  context.WriteAt(run_offset, run, static_cast<std::uint32_t>(run_size));
}

}  // namespace kestrane
