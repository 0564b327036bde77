#include "gff/gff_json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/exception.h"
#include "common/hash_map.h"
#include "common/utf8_text.h"
#include "gff/gff_format.h"
#include "gff/gff_json_bytes.h"
#include "gff/gff_json_reader.h"
#include "gff/gff_json_text.h"

namespace kestrane {
namespace {

unsigned char LowerAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Key order of the form: ASCII case ignored, then the bytes themselves.
bool KeyLess(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = LowerAscii(static_cast<unsigned char>(a[i]));
    const unsigned char y = LowerAscii(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

void AppendString(std::string_view text, bool raw_bytes, std::string* out) {
  out->push_back('"');
  AppendJsonStringText(text, raw_bytes, out);
  out->push_back('"');
}

template <typename T>
void AppendReal(T value, std::string* out) {
  if (!std::isfinite(value)) {
    throw RuntimeError("A value that is not a finite number has no JSON form.");
  }
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  out->append(text);
  if (text.find_first_of(".eE") == std::string_view::npos) out->append(".0");
}

void AppendNumber(const GffJsonField& field, std::string* out) {
  char buffer[32];
  std::to_chars_result result{};
  switch (field.type) {
    case kGffChar:
      result = std::to_chars(buffer, buffer + 32, static_cast<std::int8_t>(field.bits));
      break;
    case kGffShort:
      result = std::to_chars(buffer, buffer + 32, static_cast<std::int16_t>(field.bits));
      break;
    case kGffInt:
      result = std::to_chars(buffer, buffer + 32, static_cast<std::int32_t>(field.bits));
      break;
    case kGffInt64:
      result = std::to_chars(buffer, buffer + 32, static_cast<std::int64_t>(field.bits));
      break;
    case kGffFloat: {
      float value;
      const std::uint32_t bits = static_cast<std::uint32_t>(field.bits);
      std::memcpy(&value, &bits, 4);
      AppendReal(value, out);
      return;
    }
    case kGffDouble: {
      double value;
      std::memcpy(&value, &field.bits, 8);
      AppendReal(value, out);
      return;
    }
    default:
      result = std::to_chars(buffer, buffer + 32, field.bits);
      break;
  }
  out->append(buffer, result.ptr);
}

void AppendUnsigned(std::uint64_t value, std::string* out) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + 32, value);
  out->append(buffer, result.ptr);
}

class Emitter {
 public:
  Emitter(bool raw_bytes, std::string* out) : raw_bytes_(raw_bytes), out_(out) {}

  void Line(std::size_t indent) {
    out_->push_back('\n');
    out_->append(indent, ' ');
  }

  // A struct's object; |root_type| is the file type for the root.
  void Struct(const GffJsonStruct& s, std::size_t indent, const std::string* root_type) {
    std::vector<const GffJsonField*> fields;
    fields.reserve(s.fields.size());
    for (const GffJsonField& field : s.fields) fields.push_back(&field);
    std::stable_sort(
        fields.begin(), fields.end(),
        [](const GffJsonField* a, const GffJsonField* b) { return KeyLess(a->label, b->label); });
    const char* special = root_type != nullptr ? "__data_type" : "__struct_id";
    out_->push_back('{');
    bool special_done = false;
    bool first = true;
    auto separate = [&] {
      if (!first) out_->push_back(',');
      first = false;
      Line(indent + 2);
    };
    auto special_member = [&] {
      separate();
      AppendString(special, false, out_);
      out_->append(": ");
      if (root_type != nullptr) {
        AppendString(*root_type, raw_bytes_, out_);
      } else {
        AppendUnsigned(s.id, out_);
      }
      special_done = true;
    };
    for (const GffJsonField* field : fields) {
      if (!special_done && KeyLess(special, field->label)) special_member();
      separate();
      AppendString(field->label, raw_bytes_, out_);
      out_->append(": ");
      Field(*field, indent + 2);
    }
    if (!special_done) special_member();
    Line(indent);
    out_->push_back('}');
  }

  // A field's object, opened where the output stands, at |indent|.
  void Field(const GffJsonField& field, std::size_t indent) {
    out_->push_back('{');
    if (field.type == kGffStruct && !field.structs.empty()) {
      Line(indent + 2);
      out_->append("\"__struct_id\": ");
      AppendUnsigned(field.structs[0].id, out_);
      out_->push_back(',');
    }
    if (field.type == kGffCExoLocString && field.bits != 0xFFFFFFFF) {
      Line(indent + 2);
      out_->append("\"id\": ");
      AppendUnsigned(field.bits, out_);
      out_->push_back(',');
    }
    Line(indent + 2);
    out_->append("\"type\": ");
    const char* name = GffJsonTypeName(field.type);
    AppendString(name != nullptr ? name : "", false, out_);
    out_->push_back(',');
    Line(indent + 2);
    out_->append("\"value\": ");
    Value(field, indent + 2);
    Line(indent);
    out_->push_back('}');
  }

  void Value(const GffJsonField& field, std::size_t indent) {
    switch (field.type) {
      case kGffCExoString:
      case kGffCResRef:
      case kGffVoid:
        AppendString(field.text, raw_bytes_, out_);
        return;
      case kGffCExoLocString:
        LocString(field, indent);
        return;
      case kGffStruct:
        if (field.structs.empty()) {
          out_->append("{}");
        } else {
          Struct(field.structs[0], indent, nullptr);
        }
        return;
      case kGffList:
        if (field.structs.empty()) {
          out_->append("[]");
          return;
        }
        out_->push_back('[');
        for (std::size_t k = 0; k < field.structs.size(); ++k) {
          if (k != 0) out_->push_back(',');
          Line(indent + 2);
          Struct(field.structs[k], indent + 2, nullptr);
        }
        Line(indent);
        out_->push_back(']');
        return;
      default:
        AppendNumber(field, out_);
        return;
    }
  }

  void LocString(const GffJsonField& field, std::size_t indent) {
    if (field.substrings.empty()) {
      out_->append("{}");
      return;
    }
    std::vector<std::pair<std::string, const std::string*>> members;
    members.reserve(field.substrings.size());
    for (const auto& [id, text] : field.substrings) members.emplace_back(std::to_string(id), &text);
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return KeyLess(a.first, b.first); });
    out_->push_back('{');
    for (std::size_t k = 0; k < members.size(); ++k) {
      if (k != 0) out_->push_back(',');
      Line(indent + 2);
      AppendString(members[k].first, false, out_);
      out_->append(": ");
      AppendString(*members[k].second, raw_bytes_, out_);
    }
    Line(indent);
    out_->push_back('}');
  }

 private:
  bool raw_bytes_;
  std::string* out_;
};

// The spaces that begin the line holding |position|.
std::size_t IndentAt(const std::string& text, std::size_t position) {
  std::size_t start = text.rfind('\n', position == 0 ? 0 : position - 1);
  start = start == std::string::npos ? 0 : start + 1;
  std::size_t end = start;
  while (end < text.size() && text[end] == ' ') ++end;
  return end - start;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// |changed| with each element that is the same as the original's taken
// from |original|'s top-level list of the same label.
GffJsonStruct CompletedRoot(const GffJsonStruct& changed, const GffJsonStruct& original) {
  GffJsonStruct out = changed;
  for (GffJsonField& field : out.fields) {
    const GffJsonField* twin = nullptr;
    for (const GffJsonField& candidate : original.fields) {
      if (candidate.label == field.label && candidate.type == kGffList) {
        twin = &candidate;
        break;
      }
    }
    for (std::size_t k = 0; k < field.structs.size(); ++k) {
      if (!field.structs[k].same_as_original) continue;
      if (twin == nullptr || k >= twin->structs.size()) {
        throw RuntimeError("A list element has no original to stand for.");
      }
      field.structs[k] = twin->structs[k];
    }
  }
  return out;
}

// |changed|'s root with each deferred element read from |deferred|.
GffJsonStruct ResolvedRoot(const GffJsonStruct& changed, GffReader* deferred) {
  GffJsonStruct out = changed;
  for (GffJsonField& field : out.fields) {
    for (std::size_t k = 0; k < field.structs.size(); ++k) {
      if (!field.structs[k].deferred) continue;
      if (deferred == nullptr) throw RuntimeError("A list element was left unread.");
      const std::uint32_t gff_field = field.structs[k].gff_field;
      field.structs[k] = GffJsonStruct();
      ReadGffJsonElement(*deferred, gff_field, static_cast<std::uint32_t>(k), &field.structs[k]);
    }
  }
  return out;
}

GffJsonDocument Resolved(const GffJsonDocument& changed, GffReader* deferred) {
  GffJsonDocument out;
  out.file_type = changed.file_type;
  out.raw_bytes = changed.raw_bytes;
  out.root = ResolvedRoot(changed.root, deferred);
  return out;
}

GffJsonDocument Completed(const GffJsonDocument& changed, const GffJsonDocument& original) {
  // An outline's elements are read whole for this.
  if (original.outline) return Completed(changed, ReadGffJson(original.text));
  GffJsonDocument out;
  out.file_type = changed.file_type;
  out.raw_bytes = changed.raw_bytes;
  out.root = CompletedRoot(changed.root, original.root);
  return out;
}

class Rewriter {
 public:
  Rewriter(const GffJsonDocument& original, const GffJsonTemplates& templates, GffReader* deferred)
      : original_(original), templates_(templates), elements_(original), deferred_(deferred) {}

  std::string Rewrite(const GffJsonDocument& changed) {
    if (changed.file_type != original_.file_type) {
      return WriteGffJson(Completed(Resolved(changed, deferred_), original_), original_.raw_bytes);
    }
    // The new text is about as long as the old.
    out_.reserve(original_.text.size() + original_.text.size() / 16 + 256);
    Struct(original_.root, changed.root, nullptr, true);
    out_.append(original_.text, copied_, std::string::npos);
    return std::move(out_);
  }

 private:
  void Replace(GffJsonSpan span, std::string_view text) {
    out_.append(original_.text, copied_, span.begin - copied_);
    out_.append(text);
    copied_ = span.end;
  }

  std::string Canonical(const GffJsonField& field, std::size_t indent) {
    std::string text;
    Emitter(original_.raw_bytes, &text).Field(field, indent);
    return text;
  }
  std::string CanonicalValue(const GffJsonField& field, std::size_t indent) {
    std::string text;
    Emitter(original_.raw_bytes, &text).Value(field, indent);
    return text;
  }

  // |changed|'s fields by label, for the fields of |original| in text order.
  void Struct(const GffJsonStruct& original, const GffJsonStruct& changed,
              const GffJsonTemplateText* source, bool root) {
    // Fields with the same labels in the same order, as a refresh leaves
    // them, pair up as they stand (a label given twice too).
    if (original.id == changed.id && original.fields.size() == changed.fields.size() &&
        std::equal(
            original.fields.begin(), original.fields.end(), changed.fields.begin(),
            [](const GffJsonField& a, const GffJsonField& b) { return a.label == b.label; })) {
      for (std::size_t i = 0; i < original.fields.size(); ++i) {
        if (MayDiffer(original.fields[i], changed.fields[i], root)) {
          Field(original.fields[i], changed.fields[i], source, root);
        }
      }
      return;
    }
    // |changed|'s fields by label. A label twice in a struct (the format
    // allows it) gives no one match: such a struct is written anew.
    if (depth_ >= scratch_.size()) scratch_.resize(depth_ + 1);
    Scratch& scratch = scratch_[depth_];
    const DepthTurn turn(&depth_);
    scratch.by_label.clear();
    scratch.matches.clear();
    bool same_labels = original.id == changed.id && original.fields.size() == changed.fields.size();
    for (std::size_t i = 0; same_labels && i < changed.fields.size(); ++i) {
      same_labels =
          scratch.by_label.try_emplace(changed.fields[i].label, &changed.fields[i]).second;
    }
    for (std::size_t i = 0; same_labels && i < original.fields.size(); ++i) {
      auto it = scratch.by_label.find(std::string_view(original.fields[i].label));
      if (it == scratch.by_label.end()) {
        same_labels = false;
      } else {
        scratch.matches.push_back(it->second);
      }
    }
    const std::vector<const GffJsonField*>& matches = scratch.matches;
    if (!same_labels) {
      std::string text;
      Emitter(original_.raw_bytes, &text)
          .Struct(root ? CompletedRoot(ResolvedRoot(changed, deferred_), Whole().root) : changed,
                  IndentAt(original_.text, original.object.begin),
                  root ? &original_.file_type : nullptr);
      Replace(original.object, text);
      return;
    }
    for (std::size_t i = 0; i < original.fields.size(); ++i) {
      if (MayDiffer(original.fields[i], *matches[i], root)) {
        Field(original.fields[i], *matches[i], source, root);
      }
    }
  }

  // A top-level list is looked at element by element (see Field): an
  // outline's elements and deferred ones are read there.
  bool MayDiffer(const GffJsonField& original, const GffJsonField& changed, bool root) const {
    if (root && original.type == kGffList) return true;
    return !GffJsonFieldsEqual(original, changed);
  }

  const GffJsonStruct& Changed(const GffJsonStruct& element, std::size_t k) {
    if (!element.deferred) return element;
    if (deferred_ == nullptr) throw RuntimeError("A list element was left unread.");
    ReadGffJsonElement(*deferred_, element.gff_field, static_cast<std::uint32_t>(k),
                       &changed_element_);
    return changed_element_;
  }

  const GffJsonDocument& Whole() {
    if (!original_.outline) return original_;
    if (!whole_) whole_ = ReadGffJson(original_.text);
    return *whole_;
  }

  void Field(const GffJsonField& original, const GffJsonField& changed,
             const GffJsonTemplateText* source, bool root) {
    // A scalar value keeps its place and needs no indentation: only the
    // other paths look for it.
    auto indent = [&] { return IndentAt(original_.text, original.object.begin); };
    if (source != nullptr && FromTemplate(original, changed, *source, indent)) return;
    if (original.type != changed.type) {
      Replace(original.object, Canonical(changed, indent()));
      return;
    }
    switch (changed.type) {
      case kGffStruct:
        if (original.structs.size() != 1 || changed.structs.size() != 1 ||
            original.structs[0].id != changed.structs[0].id) {
          Replace(original.object, Canonical(changed, indent()));
        } else {
          Struct(original.structs[0], changed.structs[0], nullptr, false);
        }
        return;
      case kGffList:
        if (original.structs.size() != changed.structs.size()) {
          Replace(original.object, Canonical(changed, indent()));
          return;
        }
        for (std::size_t k = 0; k < original.structs.size(); ++k) {
          if (changed.structs[k].same_as_original) continue;
          const GffJsonStruct& now = Changed(changed.structs[k], k);
          Struct(root ? elements_.Read(original.structs[k]) : original.structs[k], now,
                 root ? TemplateOf(original.label, now) : nullptr, false);
        }
        return;
      case kGffCExoLocString:
        Replace(original.object, Canonical(changed, indent()));
        return;
      default:
        // Numbers and strings are written on one line.
        Replace(original.value, CanonicalValue(changed, 0));
        return;
    }
  }

  const GffJsonTemplateText* TemplateOf(const std::string& list_label,
                                        const GffJsonStruct& instance) {
    for (const GffJsonField& field : instance.fields) {
      if (field.label == "TemplateResRef" && field.type == kGffCResRef) {
        return templates_.Find(list_label, field.text);
      }
    }
    return nullptr;
  }

  // The template's text of the field, when the template holds this value.
  template <typename Indent>
  bool FromTemplate(const GffJsonField& original, const GffJsonField& changed,
                    const GffJsonTemplateText& source, const Indent& indent) {
    auto it = std::lower_bound(source.fields.begin(), source.fields.end(), changed.label,
                               [](const GffJsonTemplateText::Field& f, const std::string& label) {
                                 return f.label < label;
                               });
    if (it == source.fields.end() || it->label != changed.label ||
        it->object.end <= it->object.begin || it->value_print != GffJsonValuePrint(changed)) {
      return false;
    }
    const std::string_view text =
        std::string_view(source.text).substr(it->object.begin, it->object.end - it->object.begin);
    if (source.raw_bytes != original_.raw_bytes && !IsAscii(text)) return false;
    out_.append(original_.text, copied_, original.object.begin - copied_);
    AppendReindented(text, it->indent, indent(), &out_);
    copied_ = original.object.end;
    return true;
  }

  // Appends |text| to |out| with each line after the first moved from
  // |from| to |to| spaces; a line break inside a string (which the reader
  // lets pass) is text, not layout. The output is made in place: it is at
  // most |to| bytes per line break longer than |text|.
  static void AppendReindented(std::string_view text, std::size_t from, std::size_t to,
                               std::string* out) {
    const std::size_t breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    const std::size_t start = out->size();
    out->resize(start + text.size() + breaks * to);
    char* w = out->data() + start;
    const char* p = text.data();
    const char* const end = p + text.size();
    bool in_string = false;
    while (p != end) {
      const char c = *p++;
      *w++ = c;
      if (c == '"') {
        in_string = !in_string;
      } else if (c == '\\') {
        if (in_string && p != end) *w++ = *p++;
      } else if (c == '\n' && !in_string) {
        std::size_t spaces = 0;
        while (p + spaces != end && p[spaces] == ' ') ++spaces;
        p += spaces;
        const std::size_t moved = to + (spaces > from ? spaces - from : 0);
        std::memset(w, ' ', moved);
        w += moved;
      }
    }
    out->resize(static_cast<std::size_t>(w - out->data()));
  }

  const GffJsonDocument& original_;
  const GffJsonTemplates& templates_;
  GffJsonElementReader elements_;
  std::optional<GffJsonDocument> whole_;
  GffReader* deferred_;
  GffJsonStruct changed_element_;
  // What Struct pairs fields with, by depth of nesting, kept for the next
  // struct at that depth.
  struct Scratch {
    HashMap<std::string_view, const GffJsonField*> by_label;
    std::vector<const GffJsonField*> matches;
  };
  std::deque<Scratch> scratch_;  // stays in place as it grows
  std::size_t depth_ = 0;
  struct DepthTurn {
    explicit DepthTurn(std::size_t* depth) : depth(depth) { ++*depth; }
    ~DepthTurn() { --*depth; }
    std::size_t* depth;
  };
  std::string out_;
  std::size_t copied_ = 0;
};

}  // namespace

std::string WriteGffJson(const GffJsonDocument& document, bool raw_bytes) {
  std::string out;
  Emitter(raw_bytes, &out).Struct(document.root, 0, &document.file_type);
  out.push_back('\n');
  return out;
}

namespace {

// A 64-bit fingerprint of everything GffJsonFieldsEqual compares, eight
// bytes at a time (multiply and shift, as FNV-1a does byte by byte); each
// piece of text with its length first, so that no two values run together.
class ValuePrint {
 public:
  void Bytes(const void* data, std::size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (; size >= 8; p += 8, size -= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      Mix(word);
    }
    if (size != 0) {
      std::uint64_t word = 0;
      std::memcpy(&word, p, size);
      Mix(word ^ (std::uint64_t{size} << 56));
    }
  }
  void Mix(std::uint64_t word) {
    print_ = (print_ ^ word) * 0x100000001B3ull;
    print_ ^= print_ >> 29;
  }
  void Number(std::uint64_t value) { Mix(value); }
  void Text(std::string_view text) {
    Number(text.size());
    Bytes(text.data(), text.size());
  }
  void Field(const GffJsonField& field, bool with_label) {
    if (with_label) Text(field.label);
    Number(field.type);
    Number(field.bits);
    Text(field.text);
    Number(field.substrings.size());
    for (const auto& [id, text] : field.substrings) {
      Number(id);
      Text(text);
    }
    Number(field.structs.size());
    for (const GffJsonStruct& s : field.structs) {
      Number(s.id);
      Number(s.fields.size());
      for (const GffJsonField& child : s.fields) Field(child, true);
    }
  }
  std::uint64_t print() const { return print_; }

 private:
  std::uint64_t print_ = 0xCBF29CE484222325ull;
};

}  // namespace

std::uint64_t GffJsonValuePrint(const GffJsonField& field) {
  ValuePrint print;
  print.Field(field, false);
  return print.print();
}

GffJsonTemplateText MakeGffJsonTemplateText(GffJsonDocument document) {
  // The fingerprints are of whole values.
  if (document.outline) document = ReadGffJson(std::move(document.text));
  GffJsonTemplateText out;
  out.raw_bytes = document.raw_bytes;
  out.fields.reserve(document.root.fields.size());
  for (const GffJsonField& field : document.root.fields) {
    out.fields.push_back({field.label, field.object, GffJsonValuePrint(field),
                          IndentAt(document.text, field.object.begin)});
  }
  std::stable_sort(out.fields.begin(), out.fields.end(),
                   [](const GffJsonTemplateText::Field& a, const GffJsonTemplateText::Field& b) {
                     return a.label < b.label;
                   });
  out.fields.erase(
      std::unique(out.fields.begin(), out.fields.end(),
                  [](const GffJsonTemplateText::Field& a, const GffJsonTemplateText::Field& b) {
                    return a.label == b.label;
                  }),
      out.fields.end());
  out.text = std::move(document.text);
  return out;
}

std::string GffJsonTemplates::Key(std::string_view list_label, std::string_view resref) {
  std::string key(list_label);
  key.push_back('\n');
  for (const char c : resref)
    key.push_back(static_cast<char>(LowerAscii(static_cast<unsigned char>(c))));
  return key;
}

void GffJsonTemplates::Add(std::string_view list_label, std::string_view resref,
                           std::shared_ptr<const GffJsonTemplateText> text) {
  texts_[Key(list_label, resref)] = std::move(text);
}

void GffJsonTemplates::Add(std::string_view list_label, std::string_view resref,
                           const GffJsonDocument& document) {
  Add(list_label, resref,
      std::make_shared<const GffJsonTemplateText>(MakeGffJsonTemplateText(document)));
}

const GffJsonTemplateText* GffJsonTemplates::Find(std::string_view list_label,
                                                  std::string_view resref) const {
  auto it = texts_.find(Key(list_label, resref));
  return it == texts_.end() ? nullptr : it->second.get();
}

std::string RewriteGffJson(const GffJsonDocument& original, const GffJsonDocument& changed,
                           const GffJsonTemplates& templates, GffReader* deferred) {
  std::string rewritten = Rewriter(original, templates, deferred).Rewrite(changed);
  // A file of raw Windows-1252 bytes is told from UTF-8 by not being valid
  // UTF-8: should the rewrite happen to leave it valid UTF-8 with bytes
  // above ASCII, it would read back as other text, so it is written whole
  // in UTF-8 instead.
  if (original.raw_bytes && !IsAscii(rewritten) && IsUtf8(rewritten))
    return WriteGffJson(Completed(Resolved(changed, deferred), original), false);
  return rewritten;
}

}  // namespace kestrane
