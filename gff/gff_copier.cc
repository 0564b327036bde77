#include "gff/gff_copier.h"

#include <cstring>
#include <exception>
#include <stdexcept>

#include "common/exception.h"
#include "gff/gff_label.h"
#include "gff/gff_node_ops.h"

namespace kestrane {

namespace {

constexpr std::uint32_t kNoLabelId = 0xFFFFFFFF;

// Structs with this many fields find their fields through a hash map.
constexpr std::uint32_t kIndexedFieldCount = 128;

}  // namespace

GffCopier::GffCopier(const GffReaderStruct& source, GffLabelTable& labels)
    : labels_(labels),
      source_(source.reader_),
      limit_(source.reader_ ? source.reader_->GetHeader().struct_count : 0),
      field_limit_(source.reader_ ? source.reader_->GetHeader().field_count : 0) {}

// Every child struct the copy enters counts, whether it gets a node of its
// own or merges into an existing Struct field of the same label: a valid
// file names each struct once, so a copy enters fewer than StructCount.
void GffCopier::EnterStruct() {
  if (++entered_ > limit_) {
    Fail("GFF file references a structure more than once.");
  }
}

void GffCopier::Fail(const char* what_failed) const {
  throw RuntimeError(source_ != nullptr ? source_->path() : std::string(), what_failed);
}

// The label table's id of a label record: its text (the bytes up to the
// first zero, at most 16), zero padded. Throws as the label read does.
inline std::uint32_t GffCopier::LabelIdOf(GffReader* reader, std::uint32_t label_index) {
  if (label_index < label_ids_.size()) {
    const std::uint32_t id = label_ids_[label_index];
    if (id != kNoLabelId) return id;
  }
  return InternLabel(reader, label_index);
}

// A label not met before in this copy. The first one is interned alone: a
// copy of one value field, as the refresh makes many of, needs no more. At
// the second, the whole label block is, under one lock of the table.
std::uint32_t GffCopier::InternLabel(GffReader* reader, std::uint32_t label_index) {
  if (first_label_seen_ && label_ids_.empty()) {
    InternLabelBlock(reader);
    if (label_index < label_ids_.size() && label_ids_[label_index] != kNoLabelId) {
      return label_ids_[label_index];
    }
  }
  char label[16];
  reader->ReadLabel(label_index, label);
  GffTidyLabel(label);
  const std::uint32_t id = labels_.Intern(label);
  first_label_seen_ = true;
  if (label_index < label_ids_.size()) label_ids_[label_index] = id;
  return id;
}

// The ids of all the reader's labels, or of none when one cannot be read (a
// mapped file's in-page error, which the label's own read reports when the
// copy needs it): those are then interned one by one as they are met.
void GffCopier::InternLabelBlock(GffReader* reader) {
  // The header's check keeps the block inside the file.
  const std::uint32_t count = reader->GetHeader().label_count;
  label_ids_.assign(count, kNoLabelId);
  try {
    if (const char* records = reader->LabelRecordsInMemory()) {
      labels_.InternBlock(records, count, label_ids_.data());
      return;
    }
    std::vector<char> records(std::size_t{count} * 16);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!reader->FindLabel(i, records.data() + std::size_t{i} * 16)) return;
    }
    labels_.InternBlock(records.data(), count, label_ids_.data());
  } catch (const std::exception&) {
    // A table with no room for them all fails at the label that needs it.
  }
}

[[gnu::always_inline]] inline void GffCopier::CopyValueField(GffFieldFinder& finder,
                                                             const GffReaderStruct& source,
                                                             const GffFieldEntry& field) {
  GffReader* reader = source.reader_;
  GffStructNode* destination = finder.node();
  bool read = false;
  bool appended = false;
  try {
    const std::uint32_t label_id = LabelIdOf(reader, field.label_index);
    std::uint32_t size = 0;
    bool is_complex = false;
    if (reader->MeasureRawData(field, &size, &is_complex)) {
      GffArena& arena = destination->arena();
      GffFieldNode& copy = destination->fields.emplace_back(arena, field.type, label_id);
      appended = true;
      read = reader->CopyRawData(field, is_complex, copy.NewData(arena, size), size);
      copy.SetFlags(kFieldHasData | (is_complex ? kFieldIsComplex : 0));
    }
  } catch (const std::runtime_error&) {
  }
  if (!read) {
    if (appended) destination->fields.pop_back();
    Fail("Failed to retrieve field raw data.");
  }
  finder.NoteAppended();
}

// Every field record of a copy passes here: inline in the walk.
[[gnu::always_inline]] inline void GffCopier::CopyFieldEntry(GffFieldFinder& destination,
                                                             const GffReaderStruct& source,
                                                             const GffFieldEntry& field,
                                                             std::uint32_t depth) {
  // Each field record belongs to one struct, as each struct is named once:
  // structs whose field lists overlap would copy the shared fields once per
  // struct, quadratic in the file's size. Structs named twice copy their fields twice as well, so
  // either damage may show here first; both are the same fault.
  if (++fields_copied_ > field_limit_) {
    Fail("GFF file references a structure more than once.");
  }
  switch (field.type) {
    case kGffStruct:
      CopyStructField(destination, source, field, depth);
      break;
    case kGffList:
      CopyListField(destination, source, field, depth);
      break;
    default:
      CopyValueField(destination, source, field);
      break;
  }
}

void GffCopier::CopyStruct(GffStructNode* destination, const GffReaderStruct& source,
                           std::uint32_t depth) {
  const std::uint32_t count = source.GetFieldCount();
  GffReader* reader = source.reader_;
  if (reader != nullptr) {
    // A damaged count cannot ask for more room than the file has fields.
    const std::uint32_t fields = reader->GetHeader().field_count;
    ReserveMore(destination->arena(), &destination->fields, count < fields ? count : fields);
  }
  GffFieldFinder finder(destination, count >= kIndexedFieldCount);
  // Reading a struct's field indices in one go is the same as reading them
  // one by one whenever that succeeds; otherwise go field by field, so a
  // damaged run fails at the same field. A file in memory is read in place,
  // where the run cannot fail.
  const std::uint8_t* run =
      reader != nullptr ? reader->FieldIndexRunInMemory(source.entry_) : nullptr;
  const std::size_t base = index_runs_.size();
  const bool read_run =
      run == nullptr && reader != nullptr && reader->ReadFieldIndexRun(source.entry_, &index_runs_);
  for (std::uint32_t i = 0; i < count; ++i) {
    GffFieldEntry field;
    try {
      if (run != nullptr) {
        GffFieldIndex index;
        std::memcpy(&index, run + sizeof(GffFieldIndex) * i, sizeof(index));
        field = reader->ReadFieldEntry(index);
      } else if (read_run) {
        field = reader->ReadFieldEntry(index_runs_[base + i]);
      } else {
        if (reader == nullptr) throw RuntimeError("no reader");
        field = reader->ReadFieldByNumber(source.entry_, i);
      }
    } catch (const std::runtime_error&) {
      Fail("Failed to query field type.");
    }
    CopyFieldEntry(finder, source, field, depth);
  }
  if (read_run) index_runs_.resize(base);
}

void GffCopier::CopyField(GffStructNode* destination, const GffReaderStruct& source,
                          std::uint32_t index, std::uint32_t depth) {
  // Each field copied on its own counts on its own.
  entered_ = 0;
  fields_copied_ = 0;
  GffFieldEntry field;
  try {
    if (source.reader_ == nullptr) throw RuntimeError("no reader");
    field = source.reader_->ReadFieldByNumber(source.entry_, index);
  } catch (const std::runtime_error&) {
    Fail("Failed to query field type.");
  }
  GffFieldFinder finder(destination, false);
  CopyFieldEntry(finder, source, field, depth);
}

void GffCopier::CopyStructField(GffFieldFinder& finder, const GffReaderStruct& source,
                                const GffFieldEntry& field, std::uint32_t depth) {
  if (depth == 0) Fail("Exceeded maximum nested structure depth.");
  GffReader* reader = source.reader_;
  GffReaderStruct child;
  try {
    child = GffReaderStruct(reader, reader->ReadStructEntry(field.data_or_data_offset));
  } catch (const std::runtime_error&) {
    Fail("Failed to retrieve structure by index.");
  }
  std::uint32_t label_id;
  try {
    label_id = LabelIdOf(reader, field.label_index);
  } catch (const std::runtime_error&) {
    Fail("Failed to retrieve structure label.");
  }
  GffStructNode* destination = finder.node();
  bool created = false;
  const std::size_t at = finder.FindOrAdd(kGffStruct, label_id, &created);
  try {
    EnterStruct();
    GffFieldNode& copy = destination->fields[at];
    if (copy.Struct() == nullptr) {
      copy.SetStruct(destination->arena(),
                     GffStructNode::New(destination->arena(), child.GetType()));
    }
  } catch (...) {
    if (created) destination->fields.erase(destination->arena(), destination->fields.begin() + at);
    throw;
  }
  CopyStruct(destination->fields[at].Struct(), child, depth - 1);
}

void GffCopier::CopyListField(GffFieldFinder& finder, const GffReaderStruct& source,
                              const GffFieldEntry& field, std::uint32_t depth) {
  if (depth == 0) Fail("Exceeded maximum nested structure depth.");
  GffReader* reader = source.reader_;
  std::uint32_t label_id;
  try {
    label_id = LabelIdOf(reader, field.label_index);
  } catch (const std::runtime_error&) {
    Fail("Failed to retrieve list label.");
  }
  GffStructNode* destination = finder.node();
  bool created = false;
  const std::size_t at = finder.FindOrAdd(kGffList, label_id, &created);

  // Every element the list counts must be readable: a list cut short would
  // drop the placed objects after the damage from the rewritten file.
  std::uint32_t count = 0;
  try {
    if (!reader->FindListIndices(field.data_or_data_offset, &count, 4)) {
      Fail("Failed to retrieve list element.");
    }
  } catch (const std::runtime_error&) {
    Fail("Failed to retrieve list element.");
  }
  const std::uint32_t structs = reader->GetHeader().struct_count;
  GffArena& arena = destination->arena();
  ReserveMore(arena, &destination->fields[at].List(), count < structs ? count : structs);
  for (std::uint32_t n = 0; n < count; ++n) {
    GffReaderStruct element;
    if (!reader->ReadListElement(field, n, &element)) {
      Fail("Failed to retrieve list element.");
    }
    EnterStruct();
    SharedRef<GffStructNode> node = GffStructNode::New(arena, element.GetType());
    destination->fields[at].List().push_back(arena, node);
    CopyStruct(node.get(), element, depth - 1);
  }
}

}  // namespace kestrane
