#include "support/gff/gff_encoder.h"

#include <cstring>
#include <map>
#include <stdexcept>

#include "support/common/temp_dir.h"

namespace kestrane {

namespace gfftest {

namespace {

// Shifting fixes the byte order whatever the host uses: 0x01020304 goes out as 04 03 02 01.
void AppendWord(std::vector<std::uint8_t>* out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out->push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendBytes(std::vector<std::uint8_t>* out, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Keeps the low |size| bytes, so 0x1234 with size 2 gives 34 12. |size| must not exceed 8, because
// a 64-bit value cannot be shifted by 64 or more.
std::vector<std::uint8_t> LittleEndian(std::uint64_t value, int size) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return out;
}

Field Simple(std::uint32_t type, const std::string& label, std::uint64_t value, int size) {
  Field field;
  field.type = type;
  field.label = label;
  field.raw = LittleEndian(value, size);
  return field;
}

// The first character lands in the low byte, so AppendWord writes the text back in reading order.
// Short text is filled up with zero bytes and long text is cut at four, so an odd file type never
// shifts the rest of the header.
std::uint32_t WordOfText(const std::string& text) {
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    std::uint8_t c = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
    word |= static_cast<std::uint32_t>(c) << (8 * i);
  }
  return word;
}

bool IsSimple(std::uint32_t type) { return type <= 5 || type == 8; }
// Struct and List (14 and 15) are absent because EmitField handles them before it asks. A code
// that fails both tests, such as 16 or 18, is placed by the size of its raw bytes.
bool IsKnownComplex(std::uint32_t type) {
  return (type >= 6 && type <= 13 && type != 8) || type == 17;
}

// One record of the field block before the blocks are placed.
struct PendingField {
  std::uint32_t type;
  std::uint32_t label_index;
  // Depends on the type: the value itself, a struct number, or a byte offset into the list indices
  // or the field data.
  std::uint32_t value;
  bool value_in_list_block;  // value is a list-block offset (List field)
  bool value_in_data_block;  // value is a field-data offset
};

struct PendingStruct {
  std::uint32_t type;
  // The field's index when the struct has one field, a byte offset into the field indices when it
  // has more, and 0 when it has none.
  std::uint32_t data;
  std::uint32_t field_count;
};

class Builder {
 public:
  // Only a reference to the options is kept, so they must outlive the Builder.
  explicit Builder(const EncodeOptions& options) : options_(options) {}

  // Numbering has to finish before anything is emitted, because a parent's fields name their
  // children by record number and those records come later. Emitting in the same order makes each
  // struct's position in structs_ equal to its number.
  void Build(const Struct& root) {
    std::vector<const Struct*> order;
    Number(root, &order);
    for (std::size_t s = 0; s < order.size(); ++s) EmitStruct(*order[s], s == 0);
  }

  std::vector<std::uint8_t> Place(Layout* layout) const {
    // Unlisted blocks are appended so that each one gets an offset, even when the order is empty.
    // With {kLabels} the labels come first, then structs, fields, field data, field indices and
    // list indices.
    std::vector<Block> order = options_.order;
    for (Block b : {Block::kStructs, Block::kFields, Block::kLabels, Block::kFieldData,
                    Block::kFieldIndices, Block::kListIndices}) {
      bool listed = false;
      for (Block o : order) listed = listed || o == b;
      if (!listed) order.push_back(b);
    }
    std::uint32_t offset[6] = {};
    // Sizes in bytes, indexed by the Block enumerator's value, so this list and the offsets read
    // below must follow the enum's order.
    std::uint32_t size[6] = {static_cast<std::uint32_t>(12 * structs_.size()),
                             static_cast<std::uint32_t>(12 * fields_.size()),
                             static_cast<std::uint32_t>(labels_.size()),
                             static_cast<std::uint32_t>(field_data_.size()),
                             static_cast<std::uint32_t>(field_indices_.size()),
                             static_cast<std::uint32_t>(list_indices_.size())};
    // The header is 14 words, 56 bytes. In the default order, a root with two differently labelled
    // fields puts structs at 56, fields at 56 + 12 = 68, labels at 68 + 24 = 92 and field data at
    // 92 + 32 = 124.
    std::uint32_t at = 56;
    for (Block b : order) {
      offset[static_cast<int>(b)] = at;
      at += size[static_cast<int>(b)];
    }
    const std::uint32_t kS = offset[0], kF = offset[1], kL = offset[2], kD = offset[3],
                        kI = offset[4], kList = offset[5];

    std::vector<std::uint8_t> out;
    AppendWord(&out, WordOfText(options_.file_type));
    AppendWord(&out, WordOfText(options_.file_version));
    // Structs, fields and labels are counted in records, the last three blocks in bytes.
    const std::uint32_t header[12] = {kS,    static_cast<std::uint32_t>(structs_.size()),
                                      kF,    static_cast<std::uint32_t>(fields_.size()),
                                      kL,    static_cast<std::uint32_t>(labels_.size() / 16),
                                      kD,    size[3],
                                      kI,    size[4],
                                      kList, size[5]};
    for (std::uint32_t word : header) AppendWord(&out, word);

    // The loops below append, so entries from an earlier encode must be cleared first.
    if (layout) *layout = Layout{};
    for (Block b : order) {
      switch (b) {
        case Block::kStructs:
          for (std::size_t s = 0; s < structs_.size(); ++s) {
            // The header is already in |out|, so its size before a record is written is that
            // record's file offset.
            if (layout) layout->struct_entries.push_back(static_cast<std::uint32_t>(out.size()));
            AppendWord(&out, structs_[s].type);
            AppendWord(&out, structs_[s].data);
            AppendWord(&out, structs_[s].field_count);
          }
          break;
        case Block::kFields:
          for (const PendingField& f : fields_) {
            if (layout) layout->field_entries.push_back(static_cast<std::uint32_t>(out.size()));
            AppendWord(&out, f.type);
            AppendWord(&out, f.label_index);
            AppendWord(&out, f.value);
          }
          break;
        case Block::kLabels:
          AppendBytes(&out, labels_.data(), labels_.size());
          break;
        case Block::kFieldData:
          AppendBytes(&out, field_data_.data(), field_data_.size());
          break;
        case Block::kFieldIndices:
          AppendBytes(&out, field_indices_.data(), field_indices_.size());
          break;
        case Block::kListIndices:
          if (layout) {
            // The stored runs are relative to the block, so the block's start is added to get file
            // offsets.
            for (std::uint32_t run : list_runs_) layout->list_runs.push_back(kList + run);
          }
          AppendBytes(&out, list_indices_.data(), list_indices_.size());
          break;
      }
    }
    return out;
  }

 private:
  // Pre-order numbering: index_of_ maps each struct to its record number.
  void Number(const Struct& s, std::vector<const Struct*>* order) {
    // The key is the struct's address, so the caller's tree must stay in place until Build
    // returns; a copied struct would not be found by index_of_.at.
    index_of_[&s] = static_cast<std::uint32_t>(order->size());
    order->push_back(&s);
    for (const Field& f : s.fields) {
      if (f.type == 14) {
        // Only the first child gets a number, matching EmitField, which refers to children[0]
        // alone.
        if (!f.children.empty()) Number(f.children[0], order);
      } else if (f.type == 15) {
        for (const Struct& e : f.children) Number(e, order);
      }
    }
  }

  void EmitStruct(const Struct& s, bool is_root) {
    PendingStruct entry{};
    entry.type = is_root && !options_.keep_root_type ? 0xFFFFFFFFu : s.type;
    entry.field_count = static_cast<std::uint32_t>(s.fields.size());
    // EmitField adds exactly one entry and does not descend into children, so this struct's fields
    // take consecutive indices and can be listed before they exist. With 5 fields already stored,
    // three more become 5, 6 and 7.
    const std::uint32_t first_field = static_cast<std::uint32_t>(fields_.size());
    if (s.fields.size() == 1) {
      entry.data = first_field;
    } else if (s.fields.size() > 1) {
      entry.data = static_cast<std::uint32_t>(field_indices_.size());
      for (std::size_t i = 0; i < s.fields.size(); ++i) {
        AppendWord(&field_indices_, first_field + static_cast<std::uint32_t>(i));
      }
    }
    structs_.push_back(entry);
    for (const Field& f : s.fields) EmitField(f);
  }

  void EmitField(const Field& f) {
    PendingField entry{f.type, LabelIndex(f.label), 0, false, false};
    if (f.type == 14) {
      // A Struct field without a child gets 0xFFFFFFFF in place of a struct number.
      entry.value = f.children.empty() ? 0xFFFFFFFFu : index_of_.at(&f.children[0]);
    } else if (f.type == 15) {
      // A run is a count word followed by the struct number of each element. Elements numbered 3
      // and 4 give the words 2, 3, 4, and an empty list still writes its zero count.
      entry.value = static_cast<std::uint32_t>(list_indices_.size());
      list_runs_.push_back(entry.value);
      AppendWord(&list_indices_, static_cast<std::uint32_t>(f.children.size()));
      for (const Struct& e : f.children) AppendWord(&list_indices_, index_of_.at(&e));
    } else if (IsSimple(f.type) || (!IsKnownComplex(f.type) && f.raw.size() <= 4)) {
      // Only types 0-5 and 8 can fail here, since other codes enter this branch with at most 4
      // bytes. A fifth byte would need a shift by 32, beyond the width of the word.
      if (f.raw.size() > 4) throw std::invalid_argument("simple field with more than 4 bytes");
      for (std::size_t i = 0; i < f.raw.size(); ++i) {
        entry.value |= static_cast<std::uint32_t>(f.raw[i]) << (8 * i);
      }
    } else {
      // Taken before the append, so it is the offset at which this field's bytes start.
      entry.value = static_cast<std::uint32_t>(field_data_.size());
      AppendBytes(&field_data_, f.raw.data(), f.raw.size());
    }
    fields_.push_back(entry);
  }

  std::uint32_t LabelIndex(const std::string& label) {
    // Zero filling pads short labels and gives the map a full 16-byte key. Labels that agree in
    // their first 16 bytes therefore share one record when deduplication is on.
    char record[16] = {};
    std::memcpy(record, label.data(), label.size() < 16 ? label.size() : 16);
    std::string key(record, 16);
    if (options_.deduplicate_labels) {
      auto found = label_index_.find(key);
      if (found != label_index_.end()) return found->second;
    }
    const std::uint32_t index = static_cast<std::uint32_t>(labels_.size() / 16);
    label_index_.emplace(key, index);
    AppendBytes(&labels_, record, 16);
    return index;
  }

  const EncodeOptions& options_;
  std::map<const Struct*, std::uint32_t> index_of_;
  std::map<std::string, std::uint32_t> label_index_;
  std::vector<PendingStruct> structs_;
  std::vector<PendingField> fields_;
  std::vector<std::uint8_t> labels_;
  std::vector<std::uint8_t> field_data_;
  std::vector<std::uint8_t> field_indices_;
  std::vector<std::uint8_t> list_indices_;
  std::vector<std::uint32_t> list_runs_;
};

}  // namespace

Field Byte(const std::string& label, std::uint8_t value) { return Simple(0, label, value, 1); }
Field Word(const std::string& label, std::uint16_t value) { return Simple(2, label, value, 2); }
Field Dword(const std::string& label, std::uint32_t value) { return Simple(4, label, value, 4); }
Field Int(const std::string& label, std::int32_t value) {
  return Simple(5, label, static_cast<std::uint32_t>(value), 4);
}
// Copies the bit pattern instead of converting the number: 1.0f is stored as 0x3F800000, not as 1.
Field Float(const std::string& label, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return Simple(8, label, bits, 4);
}
Field Dword64(const std::string& label, std::uint64_t value) { return Simple(6, label, value, 8); }
Field Double(const std::string& label, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return Simple(9, label, bits, 8);
}

// A length word comes before the text and no terminating zero follows: "Hi" becomes 02 00 00 00 48
// 69.
Field ExoString(const std::string& label, const std::string& text) {
  Field field{10, label, {}, {}};
  AppendWord(&field.raw, static_cast<std::uint32_t>(text.size()));
  AppendBytes(&field.raw, text.data(), text.size());
  return field;
}

Field ResRefField(const std::string& label, const std::string& name) {
  Field field{11, label, {}, {}};
  field.raw.push_back(static_cast<std::uint8_t>(name.size()));
  AppendBytes(&field.raw, name.data(), name.size());
  return field;
}

// The body is built first because its size goes in front of it, and that size leaves out its own
// four bytes. One substring of 3 characters gives 4 + 4 + 4 + 4 + 3 = 19.
Field LocString(const std::string& label, std::uint32_t str_ref,
                const std::vector<std::pair<std::uint32_t, std::string>>& substrings) {
  std::vector<std::uint8_t> body;
  AppendWord(&body, str_ref);
  AppendWord(&body, static_cast<std::uint32_t>(substrings.size()));
  for (const auto& [id, text] : substrings) {
    AppendWord(&body, id);
    AppendWord(&body, static_cast<std::uint32_t>(text.size()));
    AppendBytes(&body, text.data(), text.size());
  }
  Field field{12, label, {}, {}};
  AppendWord(&field.raw, static_cast<std::uint32_t>(body.size()));
  AppendBytes(&field.raw, body.data(), body.size());
  return field;
}

Field Void(const std::string& label, const std::vector<std::uint8_t>& bytes) {
  Field field{13, label, {}, {}};
  AppendWord(&field.raw, static_cast<std::uint32_t>(bytes.size()));
  AppendBytes(&field.raw, bytes.data(), bytes.size());
  return field;
}

Field StructField(const std::string& label, Struct child) {
  Field field{14, label, {}, {}};
  field.children.push_back(std::move(child));
  return field;
}

Field ListField(const std::string& label, std::vector<Struct> elements) {
  return Field{15, label, {}, std::move(elements)};
}

// Takes the bytes as they are, with no length prefix added and no check against the type. A simple
// type with more than 4 bytes is rejected only when it is encoded.
Field RawField(std::uint32_t type, const std::string& label, std::vector<std::uint8_t> raw) {
  return Field{type, label, std::move(raw), {}};
}

std::vector<std::uint8_t> Encode(const Struct& root, const EncodeOptions& options) {
  return Encode(root, options, nullptr);
}

// |layout| may be null, in which case no positions are recorded.
std::vector<std::uint8_t> Encode(const Struct& root, const EncodeOptions& options, Layout* layout) {
  Builder builder(options);
  builder.Build(root);
  return builder.Place(layout);
}

std::uint32_t GetWord(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  if (offset + 4 > bytes.size()) throw std::out_of_range("GetWord past the end");
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
  return value;
}

// Writing past the end grows the buffer, with zeros in any gap, whereas GetWord throws there.
void PutWord(std::vector<std::uint8_t>* bytes, std::size_t offset, std::uint32_t value) {
  if (offset + 4 > bytes->size()) bytes->resize(offset + 4);
  for (int i = 0; i < 4; ++i) (*bytes)[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::array<std::uint32_t, 14> ReadHeader(const std::vector<std::uint8_t>& bytes) {
  std::array<std::uint32_t, 14> header{};
  for (std::size_t i = 0; i < header.size(); ++i) header[i] = GetWord(bytes, 4 * i);
  return header;
}

void WriteHeader(std::vector<std::uint8_t>* bytes, const std::array<std::uint32_t, 14>& header) {
  for (std::size_t i = 0; i < header.size(); ++i) PutWord(bytes, 4 * i, header[i]);
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  testfs::WriteFile(path, bytes);
}

bool IsBinaryGff(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= 56 && bytes[4] == 'V' && bytes[5] == '3' && bytes[6] == '.' &&
         bytes[7] == '2';
}

}  // namespace gfftest

}  // namespace kestrane
