#include "gff/gff_writer.h"

#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "gff/gff_copier.h"
#include "gff/gff_field_replacement.h"
#include "gff/gff_field_value.h"
#include "gff/gff_label.h"
#include "gff/gff_node_ops.h"
#include "gff/gff_serializer.h"
#include "gff/gff_template_fields.h"
#include "gff/gff_write_context.h"
#include "platform/file.h"
#include "platform/replacement_file.h"
#include "platform/system_error.h"

namespace kestrane {

namespace {

std::size_t NameLength(const char* name) { return std::strlen(name); }

}  // namespace

// ---------------------------------------------------------------------------
// GffWriterStruct

std::ptrdiff_t GffWriterStruct::FindField(const char* label) const {
  if (!node_) return -1;
  const std::size_t length = NameLength(label);
  if (writer_ == nullptr) return FindNodeField(*labels_, *node_, label, length);
  std::uint32_t label_id;
  if (length > 16 || !writer_->FindLabelId(label, length, &label_id)) return -1;
  return FindNodeLabel(*node_, label_id);
}

bool GffWriterStruct::GetListElement(const char* label, std::uint32_t element,
                                     GffWriterStruct* child) const {
  const std::ptrdiff_t at = FindField(label);
  if (at < 0) return false;
  const GffNodeList<GffStructNode>& list = std::as_const(node_->fields[at]).List();
  if (element >= list.size()) return false;
  *child = Handle(list[element]);
  return true;
}

// The first field with the label if it is of |type|, or null.
const GffFieldNode* GffWriterStruct::FindValue(const char* label, std::uint32_t type) const {
  const std::ptrdiff_t at = FindField(label);
  if (at < 0 || node_->fields[at].Type() != type) return nullptr;
  return &node_->fields[at];
}

bool GffWriterStruct::GetCResRef(const char* label, ResRef* name) const {
  const GffFieldNode* field = FindValue(label, kGffCResRef);
  if (field == nullptr || field->DataSize() < 1) return false;
  std::memset(name->ref_str, 0, sizeof(name->ref_str));
  const std::optional<std::string> text = GffTextValue(*field);
  if (!text || text->size() > sizeof(name->ref_str)) return false;
  std::memcpy(name->ref_str, text->data(), text->size());
  return true;
}

bool GffWriterStruct::GetCExoString(const char* label, std::string* text) const {
  const GffFieldNode* field = FindValue(label, kGffCExoString);
  if (field == nullptr) return false;
  std::optional<std::string> value = GffTextValue(*field);
  if (!value) return false;
  *text = std::move(*value);
  return true;
}

bool GffWriterStruct::GetFloat(const char* label, float* value) const {
  const GffFieldNode* field = FindValue(label, kGffFloat);
  if (field == nullptr) return false;
  const std::optional<float> number = GffFloatValue(*field);
  if (!number) return false;
  *value = *number;
  return true;
}

void GffWriterStruct::DeleteField(const char* label) {
  const std::ptrdiff_t at = FindField(label);
  if (at >= 0) node_->fields.erase(node_->arena(), node_->fields.begin() + at);
}

GffFieldNode& GffWriterStruct::FindOrAddField(std::uint32_t type, const char* label,
                                              bool* created) {
  const std::size_t at =
      FindOrAddNodeField(*labels_, node_.get(), type, label, NameLength(label), created);
  return node_->fields[at];
}

GffWriterStruct GffWriterStruct::GetOrCreateStruct(const char* label, std::uint32_t struct_type) {
  bool created = false;
  const std::size_t at =
      FindOrAddNodeField(*labels_, node_.get(), kGffStruct, label, NameLength(label), &created);
  GffFieldNode& field = node_->fields[at];
  if (field.Struct() == nullptr) {
    try {
      field.SetStruct(node_->arena(), GffStructNode::New(node_->arena(), struct_type));
    } catch (...) {
      if (created) node_->fields.erase(node_->arena(), node_->fields.begin() + at);
      throw;
    }
  }
  return Handle(field.StructRef());
}

GffFieldNode& GffWriterStruct::GetOrCreateList(const char* label) {
  bool created = false;
  return FindOrAddField(kGffList, label, &created);
}

GffWriterStruct GffWriterStruct::AppendListElement(const char* label, std::uint32_t struct_type) {
  bool created = false;
  const std::size_t at =
      FindOrAddNodeField(*labels_, node_.get(), kGffList, label, NameLength(label), &created);
  try {
    SharedRef<GffStructNode> element = GffStructNode::New(node_->arena(), struct_type);
    node_->fields[at].List().push_back(node_->arena(), element);
    return Handle(std::move(element));
  } catch (...) {
    if (created) node_->fields.erase(node_->arena(), node_->fields.begin() + at);
    throw;
  }
}

void GffWriterStruct::CopyStruct(const GffReaderStruct& source, std::uint32_t depth) {
  GffCopier(source, *labels_).CopyStruct(node_.get(), source, depth);
}

void GffWriterStruct::ReplaceFields(const GffReaderStruct& source,
                                    const std::vector<std::string>& excluded_labels) {
  // Copies of the source's fields made at once cost about what the copies
  // field by field do, and with distinct labels they are moved into place.
  if (std::unique_ptr<GffTemplateFields> copies =
          GffTemplateFields::Build(source, *labels_, &node_->arena())) {
    if (GffFieldReplacement::ExchangeTaking(node_.get(), copies.get(), excluded_labels)) return;
    GffFieldReplacement replacement(node_.get(), *labels_);
    replacement.ReplaceFrom(*copies, excluded_labels);
    replacement.Finish();
    return;
  }
  GffFieldReplacement replacement(node_.get(), *labels_);
  replacement.ReplaceFrom(source, excluded_labels);
  replacement.Finish();
}

void GffWriterStruct::ReplaceFields(const GffTemplateFields& source,
                                    const std::vector<std::string>& excluded_labels) {
  // The copies' label ids mean nothing in another tree's table.
  if (&source.labels() != labels_) {
    throw std::logic_error("GFF template copies belong to another label table.");
  }
  if (GffFieldReplacement::Exchange(node_.get(), source, excluded_labels)) return;
  GffFieldReplacement replacement(node_.get(), *labels_);
  replacement.ReplaceFrom(source, excluded_labels);
  replacement.Finish();
}

void GffWriterStruct::CopyField(const GffReaderStruct& source, std::uint32_t index,
                                std::uint32_t depth) {
  GffCopier(source, *labels_).CopyField(node_.get(), source, index, depth);
}

// ---------------------------------------------------------------------------
// GffWriter

GffWriter::GffWriter(std::shared_ptr<GffLabelTable> labels)
    : labels_(std::move(labels)), root_(GffStructNode::New(arena_, kGffRootStructType)) {}

GffWriter::~GffWriter() = default;

GffWriterStruct GffWriter::GetRootStruct() { return GffWriterStruct(this, labels_.get(), root_); }

bool GffWriter::FindLabelId(const char* name, std::size_t length, std::uint32_t* id) {
  const std::string_view text(name, length);
  if (const auto found = label_ids_.find(text); found != label_ids_.end()) {
    *id = found->second;
    return true;
  }
  // A label the table does not have yet is not kept: another tree may add
  // it, and a copy bring it into this one.
  char key[16];
  GffLabelBytes(name, length, key);
  if (!labels_->Find(key, id)) return false;
  label_ids_.emplace(text, *id);
  return true;
}

void GffWriter::InitializeFromReader(const GffReader& reader) {
  GetRootStruct().CopyStruct(reader.GetRootStruct(), kGffCopyDepth);
  read_struct_count_ = reader.GetHeader().struct_count;
}

namespace {

// The node order holds a write's numbering only while the write lasts.
struct OrderReset {
  std::vector<GffStructNode*>& order;
  // Runs on exceptions too, so a failed write leaves no stale node pointers for the next one.
  ~OrderReset() { order.clear(); }
};

}  // namespace

std::unique_ptr<GffSerializer> GffWriter::NumberForWrite(std::uint32_t file_type) {
  if (file_type == 0) file_type = GffFourCC("GFF ");
  root_->type = kGffRootStructType;
  node_order_.reserve(read_struct_count_);
  return std::make_unique<GffSerializer>(root_.get(), *labels_, &node_order_, file_type);
}

void GffWriter::Write(GffWriteContext& context, std::uint32_t file_type, std::uint32_t flags) {
  const OrderReset reset{node_order_};
  const std::unique_ptr<GffSerializer> serializer = NumberForWrite(file_type);
  const bool sequentialize = (flags & kWriteFlagSequentialize) != 0;
  // A file made in memory is laid out in its buffer, with no copy.
  if (std::uint8_t* bytes = context.MemoryAt(0, serializer->file_size())) {
    serializer->FinishInto(bytes, sequentialize);
  } else {
    serializer->WriteFinished(context, sequentialize);
  }
}

// The file is written in windows of each block (so it is never held whole
// in memory, and its bytes are those Write leaves in a fresh stream), to a
// replacement file that takes the target's place only once it is complete:
// a failure at any point leaves the previous file as it was. A tree too
// large for the format is refused before anything is created.
bool GffWriter::Commit(const std::string& path, std::uint32_t file_type, std::uint32_t flags) {
  const OrderReset reset{node_order_};
  try {
    const std::unique_ptr<GffSerializer> serializer = NumberForWrite(file_type);
    platform::ReplacementFile file;
    if (!file.Create(path)) return false;
    GffWriteContext context(file.file());
    serializer->WriteFinished(context, (flags & kWriteFlagSequentialize) != 0);
    return file.Commit();
  } catch (...) {
    return false;
  }
}

}  // namespace kestrane
