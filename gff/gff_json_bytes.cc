#include "gff/gff_json_bytes.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/exception.h"
#include "common/hash_map.h"
#include "gff/gff_format.h"
#include "gff/gff_json_reader.h"

namespace kestrane {
namespace {

class Encoder {
 public:
  // An outline's elements are read whole one at a time, as they are added.
  std::vector<std::uint8_t> Encode(const GffJsonDocument& document) {
    std::optional<GffJsonElementReader> elements;
    if (document.outline) {
      elements_ = &elements.emplace(document);
      element_text_left_ = ElementText(document.root);
    }
    Reserve(document.root);
    AddStruct(document.root, kGffRootStructType, true);
    GffHeader header{};
    std::memcpy(&header.file_type, document.file_type.data(), 4);
    std::memcpy(&header.file_version, "V3.2", 4);
    std::uint64_t offset = sizeof(GffHeader);
    auto place = [&](std::uint32_t* block_offset, std::uint64_t size) {
      if (offset > 0xFFFFFFFFu) throw RuntimeError("Document too large for a GFF file.");
      *block_offset = static_cast<std::uint32_t>(offset);
      offset += size;
    };
    header.struct_count = Count(structs_.size());
    place(&header.struct_offset, structs_.size() * sizeof(GffStructEntry));
    header.field_count = Count(fields_.size());
    place(&header.field_offset, fields_.size() * sizeof(GffFieldEntry));
    header.label_count = Count(labels_.size());
    place(&header.label_offset, labels_.size() * sizeof(GffLabelEntry));
    header.field_data_count = Count(field_data_.size());
    place(&header.field_data_offset, field_data_.size());
    header.field_indices_count = Count(field_indices_.size() * 4);
    place(&header.field_indices_offset, field_indices_.size() * 4);
    header.list_indices_count = Count(list_indices_.size() * 4);
    place(&header.list_indices_offset, list_indices_.size() * 4);
    if (offset > 0xFFFFFFFFu) throw RuntimeError("Document too large for a GFF file.");
    std::vector<std::uint8_t> out(offset);
    std::uint8_t* p = out.data();
    auto put = [&p](const void* data, std::size_t size) {
      if (size != 0) std::memcpy(p, data, size);
      p += size;
    };
    put(&header, sizeof(header));
    put(structs_.data(), structs_.size() * sizeof(GffStructEntry));
    put(fields_.data(), fields_.size() * sizeof(GffFieldEntry));
    put(labels_.data(), labels_.size() * sizeof(GffLabelEntry));
    put(field_data_.data(), field_data_.size());
    put(field_indices_.data(), field_indices_.size() * 4);
    put(list_indices_.data(), list_indices_.size() * 4);
    return out;
  }

 private:
  // Each block at its final size, so that none grows by copies.
  void Reserve(const GffJsonStruct& root) {
    Sizes sizes;
    Measure(root, &sizes);
    structs_.reserve(sizes.structs);
    fields_.reserve(sizes.fields);
    field_data_.reserve(sizes.field_data);
    field_indices_.reserve(sizes.field_indices);
    list_indices_.reserve(sizes.list_indices);
  }
  struct Sizes {
    std::size_t structs = 0, fields = 0, field_data = 0, field_indices = 0, list_indices = 0;
  };
  static void Measure(const GffJsonStruct& s, Sizes* sizes) {
    ++sizes->structs;
    sizes->fields += s.fields.size();
    if (s.fields.size() > 1) sizes->field_indices += s.fields.size();
    for (const GffJsonField& field : s.fields) {
      switch (field.type) {
        case kGffDword64:
        case kGffInt64:
        case kGffDouble:
          sizes->field_data += 8;
          break;
        case kGffCExoString:
        case kGffVoid:
          sizes->field_data += 4 + field.text.size();
          break;
        case kGffCResRef:
          sizes->field_data += 1 + field.text.size();
          break;
        case kGffCExoLocString:
          sizes->field_data += 12;
          for (const auto& [id, text] : field.substrings) sizes->field_data += 8 + text.size();
          break;
        case kGffList:
          sizes->list_indices += 1 + field.structs.size();
          break;
        default:
          break;
      }
      for (const GffJsonStruct& child : field.structs) Measure(child, sizes);
    }
  }

  Sizes Current() const {
    return {structs_.size(), fields_.size(), field_data_.size(), field_indices_.size(),
            list_indices_.size()};
  }
  static std::size_t Length(const GffJsonSpan& span) { return span.end - span.begin; }

  // The text of the elements of |root|'s lists, which an outline reads
  // one at a time.
  static std::size_t ElementText(const GffJsonStruct& root) {
    std::size_t text = 0;
    for (const GffJsonField& field : root.fields) {
      if (field.type != kGffList) continue;
      for (const GffJsonStruct& element : field.structs) text += Length(element.object);
    }
    return text;
  }

  // Reserve cannot measure an outline's elements: the ones left after the
  // first are taken to need what it needed (added since |before|) per byte
  // of their text, so that the blocks of a large area do not grow by
  // copies.
  void ReserveForElements(std::size_t first_text, const Sizes& before) {
    reserved_ = true;
    if (first_text == 0 || element_text_left_ == 0) return;
    const double scale = static_cast<double>(element_text_left_) / first_text * 1.125;
    const Sizes now = Current();
    auto room = [scale](std::size_t now_size, std::size_t before_size) {
      return now_size +
             static_cast<std::size_t>(static_cast<double>(now_size - before_size) * scale);
    };
    structs_.reserve(room(now.structs, before.structs));
    fields_.reserve(room(now.fields, before.fields));
    field_data_.reserve(room(now.field_data, before.field_data));
    field_indices_.reserve(room(now.field_indices, before.field_indices));
    list_indices_.reserve(room(now.list_indices, before.list_indices));
  }

  static std::uint32_t Count(std::uint64_t count) {
    if (count > 0xFFFFFFFFu) throw RuntimeError("Document too large for a GFF file.");
    return static_cast<std::uint32_t>(count);
  }

  std::uint32_t AddStruct(const GffJsonStruct& source, std::uint32_t type, bool root = false) {
    const std::uint32_t index = Count(structs_.size());
    const std::uint32_t first = Count(fields_.size());
    const std::uint32_t count = Count(source.fields.size());
    GffStructEntry entry{type, 0, count};
    if (count == 1) {
      entry.data_or_data_offset = first;
    } else if (count > 1) {
      entry.data_or_data_offset = Count(field_indices_.size() * 4);
      for (std::uint32_t i = 0; i < count; ++i) field_indices_.push_back(first + i);
    }
    structs_.push_back(entry);
    fields_.resize(fields_.size() + count);
    // The struct's own labels, values and list runs come before those of
    // its children.
    for (std::uint32_t i = 0; i < count; ++i) AddField(source.fields[i], first + i, i);
    for (std::uint32_t i = 0; i < count; ++i) AddChildren(source.fields[i], first + i, root);
    return index;
  }

  void AddField(const GffJsonField& source, std::uint32_t index, std::uint32_t place) {
    GffFieldEntry entry{source.type, Label(source.label, place), 0};
    switch (source.type) {
      case kGffByte:
      case kGffChar:
      case kGffWord:
      case kGffShort:
      case kGffDword:
      case kGffInt:
      case kGffFloat:
        entry.data_or_data_offset = static_cast<std::uint32_t>(source.bits);
        break;
      case kGffDword64:
      case kGffInt64:
      case kGffDouble:
        entry.data_or_data_offset = DataOffset();
        Append(&source.bits, 8);
        break;
      case kGffCExoString:
      case kGffVoid:
        entry.data_or_data_offset = DataOffset();
        AppendWord(Count(source.text.size()));
        Append(source.text.data(), source.text.size());
        break;
      case kGffCResRef: {
        entry.data_or_data_offset = DataOffset();
        const std::uint8_t length = static_cast<std::uint8_t>(source.text.size());
        Append(&length, 1);
        Append(source.text.data(), length);
        break;
      }
      case kGffCExoLocString: {
        entry.data_or_data_offset = DataOffset();
        std::uint64_t total = 8;
        for (const auto& [id, text] : source.substrings) total += 8 + text.size();
        AppendWord(Count(total));
        AppendWord(static_cast<std::uint32_t>(source.bits));
        AppendWord(Count(source.substrings.size()));
        for (const auto& [id, text] : source.substrings) {
          AppendWord(id);
          AppendWord(Count(text.size()));
          Append(text.data(), text.size());
        }
        break;
      }
      case kGffList:
        entry.data_or_data_offset = Count(list_indices_.size() * 4);
        list_indices_.push_back(Count(source.structs.size()));
        list_indices_.resize(list_indices_.size() + source.structs.size());
        break;
      default:
        break;
    }
    fields_[index] = entry;
  }

  void AddChildren(const GffJsonField& source, std::uint32_t index, bool root) {
    if (source.type == kGffStruct) {
      if (source.structs.empty()) throw RuntimeError("Struct field without a struct.");
      const std::uint32_t child = AddStruct(source.structs[0], source.structs[0].id);
      fields_[index].data_or_data_offset = child;
    } else if (source.type == kGffList) {
      const std::size_t at = fields_[index].data_or_data_offset / 4 + 1;
      const bool outline = root && elements_ != nullptr;
      for (std::size_t k = 0; k < source.structs.size(); ++k) {
        const GffJsonStruct& element =
            outline ? elements_->Read(source.structs[k]) : source.structs[k];
        const bool first = outline && !reserved_;
        const Sizes before = first ? Current() : Sizes();
        const std::uint32_t child = AddStruct(element, element.id);
        list_indices_[at + k] = child;
        if (outline) element_text_left_ -= Length(source.structs[k].object);
        if (first) ReserveForElements(Length(source.structs[k].object), before);
      }
    }
  }

  // The structs of a list hold the same labels in the same places: the
  // label last given to a field in |place| of its struct is tried first.
  std::uint32_t Label(const std::string& label, std::uint32_t place) {
    if (place >= recent_labels_.size()) recent_labels_.resize(place + 1, kNoLabel);
    std::uint32_t& recent = recent_labels_[place];
    if (recent != kNoLabel && label_names_[recent] == label) return recent;
    auto [it, added] = label_index_.try_emplace(label, static_cast<std::uint32_t>(labels_.size()));
    if (added) {
      GffLabelEntry entry{};
      std::memcpy(entry.label, label.data(), label.size() < 16 ? label.size() : 16);
      labels_.push_back(entry);
      label_names_.push_back(label);
    }
    recent = it->second;
    return recent;
  }
  std::uint32_t DataOffset() const { return Count(field_data_.size()); }
  void Append(const void* data, std::size_t size) {
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    field_data_.insert(field_data_.end(), bytes, bytes + size);
  }
  void AppendWord(std::uint32_t word) { Append(&word, 4); }

  std::vector<GffStructEntry> structs_;
  std::vector<GffFieldEntry> fields_;
  std::vector<GffLabelEntry> labels_;
  HashMap<std::string, std::uint32_t> label_index_;
  std::vector<std::string> label_names_;  // of labels_, in their order
  static constexpr std::uint32_t kNoLabel = 0xFFFFFFFFu;
  std::vector<std::uint32_t> recent_labels_;  // by place in a struct
  std::vector<std::uint8_t> field_data_;
  std::vector<std::uint32_t> field_indices_;
  std::vector<std::uint32_t> list_indices_;
  GffJsonElementReader* elements_ = nullptr;
  std::size_t element_text_left_ = 0;  // of an outline's elements not yet added
  bool reserved_ = false;              // for the outline's elements
};

std::uint32_t Word(const std::vector<std::uint8_t>& data, std::size_t at) {
  std::uint32_t word = 0;
  if (at + 4 <= data.size()) std::memcpy(&word, data.data() + at, 4);
  return word;
}

void ReadStruct(const GffReaderStruct& source, GffJsonStruct* out, int depth);

// What is done with an element of a list that is read.
enum class ElementChoice { kRead, kSame, kDefer };

// Field |i| of |source|; for a list, only the elements that |read| takes.
void ReadField(const GffReaderStruct& source, std::uint32_t i, GffJsonField* field, int depth,
               std::vector<std::uint8_t>* scratch,
               const std::function<ElementChoice(std::uint32_t)>* read = nullptr) {
  std::vector<std::uint8_t>& data = *scratch;
  std::uint32_t type = 0;
  if (!source.GetFieldType(i, &type) || !source.GetFieldName(i, &field->label)) {
    throw RuntimeError("Failed to read field " + std::to_string(i) + ".");
  }
  field->type = type;
  if (type == kGffStruct) {
    GffReaderStruct child;
    if (!source.GetStruct(i, &child)) {
      throw RuntimeError("Failed to read struct field " + field->label + ".");
    }
    ReadStruct(child, &field->structs.emplace_back(), depth + 1);
    return;
  }
  if (type == kGffList) {
    GffReaderStruct child;
    for (std::uint32_t k = 0; source.GetListElementByIndex(i, k, &child); ++k) {
      GffJsonStruct& element = field->structs.emplace_back();
      const ElementChoice choice = read != nullptr ? (*read)(k) : ElementChoice::kRead;
      if (choice == ElementChoice::kDefer) {
        element.deferred = true;
        element.gff_field = i;
        continue;
      }
      if (choice == ElementChoice::kSame) {
        element.same_as_original = true;
        continue;
      }
      ReadStruct(child, &element, depth + 1);
    }
    return;
  }
  bool is_complex = false;
  std::string label;
  if (type > kGffVoid || !source.GetFieldRawData(i, &data, &label, &type, &is_complex)) {
    throw RuntimeError("Failed to read field " + field->label + ".");
  }
  switch (type) {
    case kGffCExoString:
    case kGffVoid:
      field->text.assign(data.begin() + 4, data.end());
      break;
    case kGffCResRef:
      field->text.assign(data.begin() + 1, data.end());
      break;
    case kGffCExoLocString: {
      field->bits = Word(data, 4);
      const std::uint32_t strings = Word(data, 8);
      std::size_t at = 12;
      for (std::uint32_t k = 0; k < strings && at + 8 <= data.size(); ++k) {
        const std::uint32_t id = Word(data, at);
        const std::uint32_t length = Word(data, at + 4);
        at += 8;
        if (length > data.size() - at) break;
        field->substrings.emplace_back(
            id, std::string(data.begin() + static_cast<std::ptrdiff_t>(at),
                            data.begin() + static_cast<std::ptrdiff_t>(at + length)));
        at += length;
      }
      break;
    }
    default:
      std::memcpy(&field->bits, data.data(), data.size() < 8 ? data.size() : 8);
      break;
  }
}

void ReadStruct(const GffReaderStruct& source, GffJsonStruct* out, int depth) {
  if (depth > kGffJsonMaxDepth) throw RuntimeError("Structs nested too deeply.");
  out->id = source.GetType();
  const std::uint32_t count = source.GetFieldCount();
  out->fields.reserve(count);
  std::vector<std::uint8_t> data;
  for (std::uint32_t i = 0; i < count; ++i) {
    ReadField(source, i, &out->fields.emplace_back(), depth, &data);
  }
}

}  // namespace

std::vector<std::uint8_t> GffJsonToGffBytes(const GffJsonDocument& document) {
  return Encoder().Encode(document);
}

std::vector<std::uint8_t> GffJsonTextToGffBytes(std::string text, GffJsonDocument* outline) {
  GffJsonDocument read = ReadGffJsonOutline(std::move(text));
  std::vector<std::uint8_t> bytes;
  try {
    bytes = GffJsonToGffBytes(read);
  } catch (const std::runtime_error&) {
    // An element that does not read where the outline found it: either a
    // fault, named as the whole read names the first of the text, or text
    // that only looked like the trees' form, read whole instead.
    GffJsonDocument whole = ReadGffJson(std::move(read.text));
    bytes = GffJsonToGffBytes(whole);
    read = std::move(whole);
  }
  if (outline != nullptr) *outline = std::move(read);
  return bytes;
}

namespace {

// The top-level fields that stand once by their label.
HashMap<std::string, const GffJsonField*> SingleFields(const GffJsonStruct& root) {
  HashMap<std::string, const GffJsonField*> fields;
  HashMap<std::string, int> counts;
  for (const GffJsonField& field : root.fields) {
    if (++counts[field.label] == 1) {
      fields[field.label] = &field;
    } else {
      fields.erase(field.label);
    }
  }
  return fields;
}

}  // namespace

GffJsonDocument GffJsonFromReader(GffReader& reader, const GffJsonDocument& original,
                                  const HashMap<std::string, std::vector<std::uint32_t>>& changed,
                                  bool defer) {
  GffJsonDocument document;
  document.file_type.assign(reinterpret_cast<const char*>(&reader.GetHeader().file_type), 4);
  document.root.id = kGffRootStructType;
  const GffReaderStruct& root = reader.GetRootStruct();
  const HashMap<std::string, const GffJsonField*> original_fields = SingleFields(original.root);
  const std::uint32_t count = root.GetFieldCount();
  HashMap<std::string, int> counts;
  std::string label;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (root.GetFieldName(i, &label)) ++counts[label];
  }
  document.root.fields.reserve(count);
  std::vector<std::uint8_t> data;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t type = 0;
    const GffJsonField* twin = nullptr;
    const std::vector<std::uint32_t>* touched = nullptr;
    if (root.GetFieldType(i, &type) && type == kGffList && root.GetFieldName(i, &label) &&
        counts[label] == 1) {
      auto at = original_fields.find(label);
      if (at != original_fields.end() && at->second->type == kGffList) twin = at->second;
      auto named = changed.find(label);
      if (named != changed.end()) touched = &named->second;
    }
    if (twin == nullptr) {
      ReadField(root, i, &document.root.fields.emplace_back(), 0, &data);
      continue;
    }
    const std::function<ElementChoice(std::uint32_t)> read = [touched, defer](std::uint32_t k) {
      if (touched == nullptr || !std::binary_search(touched->begin(), touched->end(), k))
        return ElementChoice::kSame;
      return defer ? ElementChoice::kDefer : ElementChoice::kRead;
    };
    GffJsonField& field = document.root.fields.emplace_back();
    ReadField(root, i, &field, 0, &data, &read);
    // Elements are the same as the original's only where both lists hold
    // as many.
    if (twin->structs.size() != field.structs.size()) {
      document.root.fields.pop_back();
      ReadField(root, i, &document.root.fields.emplace_back(), 0, &data);
    }
  }
  return document;
}

void ReadGffJsonElement(GffReader& reader, std::uint32_t field, std::uint32_t k,
                        GffJsonStruct* out) {
  GffReaderStruct element;
  if (!reader.GetRootStruct().GetListElementByIndex(field, k, &element)) {
    throw RuntimeError("Failed to read element " + std::to_string(k) + " of field " +
                       std::to_string(field) + ".");
  }
  out->fields.clear();
  ReadStruct(element, out, 1);
}

GffJsonDocument GffJsonFromReader(GffReader& reader) {
  GffJsonDocument document;
  document.file_type.assign(reinterpret_cast<const char*>(&reader.GetHeader().file_type), 4);
  ReadStruct(reader.GetRootStruct(), &document.root, 0);
  document.root.id = kGffRootStructType;
  return document;
}

}  // namespace kestrane
