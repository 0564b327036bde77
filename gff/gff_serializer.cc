#include "gff/gff_serializer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "common/exception.h"

namespace kestrane {

namespace {

constexpr std::uint64_t kMaxWord = 0xFFFFFFFFu;

[[noreturn]] void ThrowTooLarge() { throw RuntimeError("GFF file is too large."); }

std::uint32_t Checked(std::uint64_t value) {
  if (value > kMaxWord) ThrowTooLarge();
  return static_cast<std::uint32_t>(value);
}

// The first four of |size| value bytes as the word whose bytes they are,
// zero extended: put together in a register, as a copy of a varying number
// of bytes is a call, and bytes stored one by one and read back as a word
// wait on each other.
std::uint32_t LeadingWord(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    switch (size) {
      case 0:
        return 0;
      case 1:
        return bytes[0];
      case 2:
        return bytes[0] | std::uint32_t{bytes[1]} << 8;
      case 3:
        return bytes[0] | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16;
      default:
        std::memcpy(&word, bytes, 4);
        return word;
    }
  }
  std::memcpy(&word, bytes, size < 4 ? size : 4);
  return word;
}

}  // namespace

void GffLabelNumbers::Add(std::uint32_t id, std::uint32_t index) {
  const std::size_t page = id >> kPageBits;
  if (page >= pages_.size()) pages_.resize(page + 1);
  if (!pages_[page]) {
    pages_[page].reset(new std::uint32_t[kPageMask + 1]);
    std::fill(pages_[page].get(), pages_[page].get() + kPageMask + 1, kNone);
  }
  pages_[page][id & kPageMask] = index;
}

GffHeader LayOutGffHeader(std::uint32_t file_type, const GffBlockSizes& sizes,
                          bool sequentialized) {
  const std::uint64_t structs = 12 * sizes.struct_count;
  const std::uint64_t fields = 12 * sizes.field_count;
  const std::uint64_t labels = 16 * sizes.label_count;
  GffHeader h{};
  h.file_type = file_type;
  h.file_version = GffFourCC("V3.2");
  h.struct_count = Checked(sizes.struct_count);
  h.field_count = Checked(sizes.field_count);
  h.label_count = Checked(sizes.label_count);
  h.field_data_count = Checked(sizes.field_data_count);
  h.field_indices_count = Checked(sizes.field_indices_count);
  h.list_indices_count = Checked(sizes.list_indices_count);
  // Either order ends at the same file size; it must fit as well.
  Checked(sizeof(GffHeader) + structs + fields + labels + sizes.field_data_count +
          sizes.field_indices_count + sizes.list_indices_count);
  if (sequentialized) {
    h.struct_offset = sizeof(GffHeader);
    h.field_offset = Checked(h.struct_offset + structs);
    h.label_offset = Checked(h.field_offset + fields);
    h.field_data_offset = Checked(h.label_offset + labels);
    h.field_indices_offset = Checked(h.field_data_offset + sizes.field_data_count);
    h.list_indices_offset = Checked(h.field_indices_offset + sizes.field_indices_count);
  } else {
    h.label_offset = sizeof(GffHeader);
    h.field_data_offset = Checked(h.label_offset + labels);
    h.field_indices_offset = Checked(h.field_data_offset + sizes.field_data_count);
    h.struct_offset = Checked(h.field_indices_offset + sizes.field_indices_count);
    h.list_indices_offset = Checked(h.struct_offset + structs);
    h.field_offset = Checked(h.list_indices_offset + sizes.list_indices_count);
  }
  return h;
}

GffSerializer::GffSerializer(GffStructNode* root, const GffLabelTable& labels,
                             std::vector<GffStructNode*>* node_order, std::uint32_t file_type)
    : label_table_(labels), nodes_(*node_order), file_type_(file_type) {
  NumberNodes(root);
  conventional_ = LayOutGffHeader(file_type_, sizes_, false);
}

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
    node->struct_index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(node);
    // The children go on in field order and are then turned round, so that
    // the first comes off first.
    const std::size_t first_child = pending.size();
    MeasureFields(*node, &pending);
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first_child), pending.end());
  }
  sizes_.struct_count = nodes_.size();
}

// Labels in order of first use, each distinct label once: equal label bytes
// are equal ids of the label table, so the numbering is indexed by id. Block sizes
// add up the node's share; the children of its Struct and List fields are
// appended to |children|.
void GffSerializer::MeasureFields(const GffStructNode& node,
                                  std::vector<GffStructNode*>* children) {
  const std::uint64_t count = node.fields.size();
  sizes_.field_count += count;
  if (count >= 2) sizes_.field_indices_count += 4 * count;
  std::uint64_t data = 0;
  std::uint64_t lists = 0;
  for (const GffFieldNode& field : node.fields) {
    const std::uint32_t label = field.LabelId();
    if (label_index_.Find(label) == GffLabelNumbers::kNone) {
      label_index_.Add(label, static_cast<std::uint32_t>(sizes_.label_count++));
      const char* bytes = label_table_.Bytes(label);
      labels_.insert(labels_.end(), bytes, bytes + 16);
    }
    const std::uint32_t type = field.Type();
    if (type == kGffStruct) {
      if (GffStructNode* child = field.Struct()) children->push_back(child);
    } else if (type == kGffList) {
      const GffNodeList<GffStructNode>& list = field.List();
      lists += 4 + 4 * std::uint64_t{list.size()};
      for (const SharedRef<GffStructNode>& element : list) children->push_back(element.get());
    } else if ((field.Flags() & kFieldHasData) && (field.Flags() & kFieldIsComplex)) {
      data += field.DataSize();
    }
  }
  sizes_.field_data_count += data;
  sizes_.list_indices_count += lists;
}

std::uint64_t GffSerializer::file_size() const {
  return static_cast<std::uint64_t>(conventional_.field_offset) + 12 * sizes_.field_count;
}

std::uint64_t GffSerializer::BlockSize(BlockId block) const {
  switch (block) {
    case kLabels:
      return labels_.size();
    case kFieldData:
      return sizes_.field_data_count;
    case kFieldIndices:
      return sizes_.field_indices_count;
    case kStructs:
      return 12 * sizes_.struct_count;
    case kListIndices:
      return sizes_.list_indices_count;
    case kFields:
      return 12 * sizes_.field_count;
  }
  return 0;
}

std::uint32_t GffSerializer::BlockOffset(const GffHeader& header, BlockId block) {
  switch (block) {
    case kLabels:
      return header.label_offset;
    case kFieldData:
      return header.field_data_offset;
    case kFieldIndices:
      return header.field_indices_offset;
    case kStructs:
      return header.struct_offset;
    case kListIndices:
      return header.list_indices_offset;
    case kFields:
      return header.field_offset;
  }
  return 0;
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
  const GffLabelNumbers::Numbered label_index(label_index_);
  for (GffStructNode* node : nodes_) {
    const GffCompactVector<GffFieldNode>& node_fields = node->fields;
    const std::uint32_t count = static_cast<std::uint32_t>(node_fields.size());
    if (count == 1) {
      node->data_or_data_offset = next_field;
    } else if (count >= 2) {
      node->data_or_data_offset = indices_position;
      indices_position += 4 * count;
      for (std::uint32_t i = 0; i < count; ++i) field_indices.PutWord(next_field + i);
    }
    structs.PutEntry(node->type, node->data_or_data_offset, count);
    next_field += count;

    for (const GffFieldNode& field : node_fields) {
      const std::uint32_t type = field.Type();
      const std::uint32_t flags = field.Flags();
      std::uint32_t value = 0;
      if (type == kGffStruct) {
        if (const GffStructNode* child = field.Struct()) value = child->struct_index;
      } else if (type == kGffList) {
        const GffNodeList<GffStructNode>& list = field.List();
        const std::uint32_t elements = static_cast<std::uint32_t>(list.size());
        // A List field marked as holding a simple value names none.
        if ((flags & (kFieldHasData | kFieldIsComplex)) != kFieldHasData) value = lists_position;
        lists_position += 4 + 4 * elements;
        list_indices.PutWord(elements);
        for (const SharedRef<GffStructNode>& element : list)
          list_indices.PutWord(element->struct_index);
      } else if (flags & kFieldHasData) {
        const std::size_t size = field.DataSize();
        if (flags & kFieldIsComplex) {
          if (size != 0) {
            value = data_position;
            data_position += static_cast<std::uint32_t>(size);
            field_data.Put(field.Data(), size);
          }
        } else {
          value = LeadingWord(field.Data(), size);
        }
      }
      fields.PutEntry(type, label_index(field.LabelId()), value);
    }
  }
}

// The header and the blocks where they belong, each in a window of one
// arena laid out in file order, so that windows that hold their whole block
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
  const GffHeader header =
      sequentialize ? LayOutGffHeader(file_type_, sizes_, true) : conventional_;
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
