#include "gff/gff_json_reader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "common/exception.h"
#include "gff/gff_format.h"
#include "gff/gff_json_text.h"

namespace kestrane {
namespace {

using namespace std::string_view_literals;

class Parser {
 public:
  // |outline|: the elements of top-level lists are passed over, each kept
  // as where its object stands only.
  Parser(GffJsonDocument* document, bool outline)
      : Parser(document->text, document->raw_bytes, document, outline) {}
  // For elements of a document read before: |document| null.
  Parser(const std::string& text, bool raw_bytes, GffJsonDocument* document, bool outline)
      : document_(document),
        text_(text),
        raw_bytes_(raw_bytes),
        outline_(outline),
        expected_(kGffJsonMaxDepth + 1, 0) {}

  // An element of a top-level list, whole, from where its object stands.
  void ParseElement(GffJsonSpan object, GffJsonStruct* out) {
    position_ = object.begin;
    ParseStruct(out, 1, false);
    if (position_ != object.end) Fail("expected ',' or ']'");
  }

  void ParseDocument() {
    // A byte order mark is no part of the JSON text.
    if (text_.size() >= 3 && text_.compare(0, 3, "\xEF\xBB\xBF") == 0) position_ = 3;
    SkipSpace();
    ParseStruct(&document_->root, 0, true);
    SkipSpace();
    if (position_ != text_.size()) Fail("text after the document's object");
    if (document_->file_type.empty()) FailAt(0, "no \"__data_type\" member");
  }

 private:
  [[noreturn]] void FailAt(std::size_t position, const std::string& what) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < position && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    throw RuntimeError("line " + std::to_string(line) + ", column " +
                       std::to_string(position - line_start + 1) + ": " + what);
  }
  [[noreturn]] void Fail(const std::string& what) const { FailAt(position_, what); }

  // The number of spaces that stand at |p|, before |end|. Pretty-printed
  // text is mostly indentation: eight bytes are looked at at once, and the
  // first other byte among them found by its bit position.
  static std::size_t SpaceRun(const char* p, const char* end) {
    const char* q = p;
    if constexpr (std::endian::native == std::endian::little) {
      while (end - q >= 8) {
        std::uint64_t word;
        std::memcpy(&word, q, 8);
        const std::uint64_t other = word ^ 0x2020202020202020ull;
        if (other != 0) {
          return static_cast<std::size_t>(q - p) +
                 static_cast<std::size_t>(std::countr_zero(other) / 8);
        }
        q += 8;
      }
    }
    while (q != end && *q == ' ') ++q;
    return static_cast<std::size_t>(q - p);
  }

  void SkipSpace() {
    // Most calls stand on a token already: only the rest make a call.
    if (position_ < text_.size() && static_cast<unsigned char>(text_[position_]) > ' ') return;
    SkipSpaceRun();
  }
  void SkipSpaceRun() {
    const char* const begin = text_.data();
    const char* p = begin + position_;
    const char* const end = begin + text_.size();
    while (p != end) {
      const char c = *p;
      if (c == ' ') {
        p += SpaceRun(p, end);
      } else if (c == '\n' || c == '\r' || c == '\t') {
        ++p;
      } else {
        break;
      }
    }
    position_ = static_cast<std::size_t>(p - begin);
  }
  bool AtEnd() const { return position_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[position_]; }
  void Expect(char c) {
    SkipSpace();
    if (Peek() != c) Fail(std::string("expected '") + c + "'");
    ++position_;
  }
  // After a member: true when another one follows, false at |close|.
  bool NextMember(char close) {
    SkipSpace();
    if (Peek() == ',') {
      ++position_;
      return true;
    }
    if (Peek() == close) {
      ++position_;
      return false;
    }
    Fail(std::string("expected ',' or '") + close + "'");
  }
  // After an opening brace or bracket: true when the object or array is
  // empty (and consumed).
  bool Empty(char close) {
    SkipSpace();
    if (Peek() != close) return false;
    ++position_;
    return true;
  }

  unsigned Hex4() {
    if (text_.size() - position_ < 4) Fail("short \\u escape");
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[position_++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        --position_;
        Fail("bad \\u escape");
      }
    }
    return value;
  }

  // A string as Windows-1252 bytes: a view of the text itself when it holds
  // no escape and no byte that stands for another, else |*scratch|.
  std::string_view ParseStringView(std::string* scratch) {
    SkipSpace();
    if (Peek() != '"') Fail("expected a string");
    const char* const begin = text_.data() + position_ + 1;
    const char* const end = text_.data() + text_.size();
    for (const char* p = begin; p != end; ++p) {
      const unsigned char b = static_cast<unsigned char>(*p);
      if (b == '"') {
        position_ = static_cast<std::size_t>(p + 1 - text_.data());
        return std::string_view(begin, static_cast<std::size_t>(p - begin));
      }
      if (b == '\\' || (b >= 0x80 && !raw_bytes_)) break;
    }
    *scratch = ParseString();
    return *scratch;
  }

  // A string, as Windows-1252 bytes.
  std::string ParseString() {
    SkipSpace();
    if (Peek() != '"') Fail("expected a string");
    ++position_;
    std::string out;
    while (true) {
      // The run of bytes that stand for themselves, in one piece.
      std::size_t run = position_;
      while (run < text_.size()) {
        const unsigned char b = static_cast<unsigned char>(text_[run]);
        if (b == '"' || b == '\\' || (b >= 0x80 && !raw_bytes_)) break;
        ++run;
      }
      out.append(text_, position_, run - position_);
      position_ = run;
      if (AtEnd()) Fail("unterminated string");
      const unsigned char c = static_cast<unsigned char>(text_[position_]);
      if (c == '"') {
        ++position_;
        return out;
      }
      if (c == '\\') {
        ++position_;
        ParseEscape(&out);
      } else if (c < 0x80 || raw_bytes_) {
        out.push_back(static_cast<char>(c));
        ++position_;
      } else {
        ParseUtf8Character(&out);
      }
    }
  }

  void ParseEscape(std::string* out) {
    if (AtEnd()) Fail("unterminated string");
    const char c = text_[position_++];
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out->push_back(c);
        return;
      case 'n':
        out->push_back('\n');
        return;
      case 'r':
        out->push_back('\r');
        return;
      case 't':
        out->push_back('\t');
        return;
      case 'b':
        out->push_back('\b');
        return;
      case 'f':
        out->push_back('\f');
        return;
      case 'u':
        break;
      default:
        --position_;
        Fail("bad escape in a string");
    }
    char32_t code_point = Hex4();
    if (code_point >= 0xD800 && code_point <= 0xDBFF && text_.size() - position_ >= 6 &&
        text_[position_] == '\\' && text_[position_ + 1] == 'u') {
      const std::size_t back = position_;
      position_ += 2;
      const unsigned low = Hex4();
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
      } else {
        position_ = back;
      }
    }
    out->push_back(static_cast<char>(CodePointToWindows1252(code_point)));
  }

  // One character of a text that is valid UTF-8 as a whole.
  void ParseUtf8Character(std::string* out) {
    const unsigned char lead = static_cast<unsigned char>(text_[position_]);
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t code_point = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (int k = 1; k < length; ++k) {
      code_point = (code_point << 6) | (static_cast<unsigned char>(text_[position_ + k]) & 0x3F);
    }
    position_ += static_cast<std::size_t>(length);
    out->push_back(static_cast<char>(CodePointToWindows1252(code_point)));
  }

  // The text of a number, checked against JSON's grammar.
  // A number's text; |*whole| tells whether it has no fraction and no
  // exponent.
  std::string_view ParseNumberText(bool* whole = nullptr) {
    SkipSpace();
    const std::size_t start = position_;
    auto digits = [&] {
      const std::size_t from = position_;
      while (!AtEnd() && text_[position_] >= '0' && text_[position_] <= '9') ++position_;
      return position_ - from;
    };
    if (Peek() == '-') ++position_;
    const char first = Peek();
    if (digits() == 0) Fail("expected a number");
    if (first == '0' && position_ - start > (text_[start] == '-' ? 2u : 1u)) {
      FailAt(start, "a number with a leading zero");
    }
    bool fraction_or_exponent = false;
    if (Peek() == '.') {
      ++position_;
      if (digits() == 0) Fail("expected a digit after '.'");
      fraction_or_exponent = true;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++position_;
      if (Peek() == '+' || Peek() == '-') ++position_;
      if (digits() == 0) Fail("expected a digit in the exponent");
      fraction_or_exponent = true;
    }
    if (whole != nullptr) *whole = !fraction_or_exponent;
    return std::string_view(text_).substr(start, position_ - start);
  }

  std::uint64_t ParseInteger(std::uint32_t type) {
    const std::size_t start = (SkipSpace(), position_);
    bool whole = false;
    const std::string_view number = ParseNumberText(&whole);
    if (!whole) {
      FailAt(start, std::string("not an integer for a field of type ") + GffJsonTypeName(type));
    }
    static constexpr std::int64_t kMin[] = {0, -128, 0, -32768, 0, INT32_MIN, 0, INT64_MIN};
    static constexpr std::uint64_t kMax[] = {255,        127,       65535,      32767,
                                             UINT32_MAX, INT32_MAX, UINT64_MAX, INT64_MAX};
    const bool is_signed =
        type == kGffChar || type == kGffShort || type == kGffInt || type == kGffInt64;
    const char* begin = number.data();
    const char* end = begin + number.size();
    bool in_range;
    std::uint64_t bits = 0;
    if (is_signed) {
      std::int64_t value = 0;
      const auto result = std::from_chars(begin, end, value);
      in_range = result.ec == std::errc() && value >= kMin[type] &&
                 (value < 0 || static_cast<std::uint64_t>(value) <= kMax[type]);
      bits = static_cast<std::uint64_t>(value);
    } else {
      const auto result = std::from_chars(begin, end, bits);
      in_range = number[0] != '-' && result.ec == std::errc() && bits <= kMax[type];
    }
    if (!in_range) {
      FailAt(start, "number " + std::string(number) + " out of range for a field of type " +
                        GffJsonTypeName(type));
    }
    // The field holds as many bytes as its type has.
    static constexpr int kBytes[] = {1, 1, 2, 2, 4, 4, 8, 8};
    if (kBytes[type] < 8) bits &= (std::uint64_t{1} << (8 * kBytes[type])) - 1;
    return bits;
  }

  std::uint64_t ParseReal(std::uint32_t type) {
    const std::size_t start = (SkipSpace(), position_);
    const std::string_view number = ParseNumberText();
    const char* begin = number.data();
    const char* end = begin + number.size();
    if (type == kGffFloat) {
      float value = 0;
      const auto result = std::from_chars(begin, end, value);
      if (result.ec != std::errc() && !IsUnderflow(number)) {
        FailAt(start, "number " + std::string(number) + " out of range for a float");
      }
      std::uint32_t bits;
      std::memcpy(&bits, &value, 4);
      return bits;
    }
    double value = 0;
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() && !IsUnderflow(number)) {
      FailAt(start, "number " + std::string(number) + " out of range for a double");
    }
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return bits;
  }
  // A number too small to hold reads as zero.
  static bool IsUnderflow(std::string_view number) {
    const std::size_t e = number.find_first_of("eE");
    return e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
  }

  std::uint32_t ParseUint32(const char* what) {
    const std::size_t start = (SkipSpace(), position_);
    const std::string_view number = ParseNumberText();
    std::uint32_t value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec != std::errc() || result.ptr != number.data() + number.size()) {
      FailAt(start,
             std::string(what) + " " + std::string(number) + " is not a 32-bit unsigned integer");
    }
    return value;
  }

  // The same, quicker, for text in the form the trees keep: an object that
  // opens a line closes on a line of its own as far in. False, with
  // nothing passed, when there is no such line; a line that only looks so
  // (in a string, or in text of another form) makes the element's whole
  // read fail, and the whole document is read instead.
  bool SkipIndentedObject() {
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* const open = begin + position_;
    const char* line = open;
    while (line != begin && line[-1] == ' ') --line;
    if (line != begin && line[-1] != '\n') return false;
    const std::size_t indent = static_cast<std::size_t>(open - line);
    const char* p = open;
    while ((p = static_cast<const char*>(
                std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
      ++p;
      if (static_cast<std::size_t>(end - p) > indent && p[indent] == '}' &&
          SpaceRun(p, p + indent) == indent) {
        position_ = static_cast<std::size_t>(p + indent + 1 - begin);
        return true;
      }
    }
    return false;
  }

  // An object passed over by its brackets and strings alone, for an
  // element that is read whole later (which finds any fault in it).
  void SkipObject() {
    const char* const begin = text_.data();
    const char* p = begin + position_;
    const char* const end = begin + text_.size();
    std::size_t depth = 0;
    while (p != end) {
      const char c = *p++;
      if (c == '"') {
        while (p != end && *p != '"') p += *p == '\\' && end - p >= 2 ? 2 : 1;
        if (p == end) break;
        ++p;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        position_ = static_cast<std::size_t>(p - begin);
        return;
      }
    }
    position_ = text_.size();
    Fail("unterminated object");
  }

  // Any JSON value, passed over.
  void SkipValue(int depth) {
    if (depth > 2 * kGffJsonMaxDepth + 8) Fail("nested too deeply");
    SkipSpace();
    const char c = Peek();
    if (c == '{') {
      ++position_;
      if (Empty('}')) return;
      do {
        ParseString();
        Expect(':');
        SkipValue(depth + 1);
      } while (NextMember('}'));
    } else if (c == '[') {
      ++position_;
      if (Empty(']')) return;
      do {
        SkipValue(depth + 1);
      } while (NextMember(']'));
    } else if (c == '"') {
      ParseString();
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      ParseNumberText();
    } else {
      for (const char* word : {"true", "false", "null"}) {
        if (text_.compare(position_, std::strlen(word), word) == 0) {
          position_ += std::strlen(word);
          return;
        }
      }
      Fail("expected a value");
    }
  }

  // An object holding a struct's fields; the root also holds "__data_type".
  void ParseStruct(GffJsonStruct* out, int depth, bool root) {
    if (depth > kGffJsonMaxDepth) Fail("structs nested too deeply");
    SkipSpace();
    out->object.begin = position_;
    Expect('{');
    // Room for as many fields as the last struct at this depth had, as the
    // instances of a list have: mostly one allocation of the right size.
    std::size_t& expected = expected_[static_cast<std::size_t>(depth)];
    std::vector<GffJsonField>& fields = out->fields;
    // Fields that |out| holds from a struct read before are used again, as
    // they are (with the room their strings have), for the struct's fields.
    std::size_t count = 0;
    if (fields.empty()) fields.reserve(expected);
    if (!Empty('}')) {
      do {
        SkipSpace();
        const std::size_t key_start = position_;
        const std::string_view key = ParseStringView(&scratch_);
        Expect(':');
        if (key == "__struct_id"sv) {
          out->id = ParseUint32("struct id");
        } else if (root && key == "__data_type"sv) {
          SkipSpace();
          const std::size_t type_start = position_;
          std::string type = ParseString();
          if (type.size() > 4) FailAt(type_start, "a file type of more than four characters");
          type.resize(4, ' ');
          document_->file_type = type;
        } else {
          if (key.size() > 16) {
            FailAt(key_start, "label \"" + std::string(key) + "\" is longer than 16 bytes");
          }
          // At most 16 bytes: looked at one by one.
          if (std::find(key.begin(), key.end(), '\0') != key.end()) {
            FailAt(key_start, "a label with a zero byte");
          }
          GffJsonField& field =
              count < fields.size() ? Reset(&fields[count]) : fields.emplace_back();
          ++count;
          field.label = key;
          field.member.begin = key_start;
          ParseField(&field, depth);
          field.member.end = position_;
        }
      } while (NextMember('}'));
    }
    fields.resize(count);
    expected = fields.size();
    // A guess far too large gives its room back.
    if (fields.capacity() > fields.size() + fields.size() / 4 + 4) fields.shrink_to_fit();
    out->object.end = position_;
    if (root) out->id = kGffRootStructType;
  }

  // A member's key and its colon. The keys of a field's object, as the
  // trees write them, are taken at once.
  std::string_view ParseFieldKey() {
    const std::string_view rest = std::string_view(text_).substr(position_);
    if (rest.starts_with("\"type\":"sv)) {
      position_ += 7;
      return "type"sv;
    }
    if (rest.starts_with("\"value\":"sv)) {
      position_ += 8;
      return "value"sv;
    }
    const std::string_view key = ParseStringView(&scratch_);
    Expect(':');
    return key;
  }

  void ParseField(GffJsonField* field, int depth) {
    SkipSpace();
    field->object.begin = position_;
    Expect('{');
    bool has_type = false;
    bool has_value = false;
    bool has_id = false;
    bool value_read = false;
    std::uint32_t str_ref = 0xFFFFFFFF;
    if (!Empty('}')) {
      do {
        SkipSpace();
        const std::string_view key = ParseFieldKey();
        SkipSpace();
        if (key == "type"sv) {
          const std::size_t type_start = position_;
          const std::string_view name = ParseStringView(&scratch_);
          if (!GffJsonTypeFromName(name, &field->type)) {
            FailAt(type_start, "unknown field type \"" + std::string(name) + "\"");
          }
          has_type = true;
          // A value read before another "type" is read again with it.
          value_read = false;
        } else if (key == "value"sv) {
          // Read at once when the type is known (the form sorts "type"
          // first), else passed over and read once it is.
          field->value.begin = position_;
          if (has_type) {
            ClearFieldValue(field, depth);
            ParseValue(field, depth);
            value_read = true;
          } else {
            SkipValue(depth);
          }
          field->value.end = position_;
          has_value = true;
        } else if (key == "id"sv) {
          str_ref = ParseUint32("STRREF");
          has_id = true;
        } else if (key == "__struct_id"sv) {
          ParseUint32("struct id");
        } else {
          SkipValue(depth);
        }
      } while (NextMember('}'));
    }
    field->object.end = position_;
    if (!has_type) FailAt(field->object.begin, "field \"" + field->label + "\" has no \"type\"");
    if (!has_value) FailAt(field->object.begin, "field \"" + field->label + "\" has no \"value\"");
    if (!value_read) {
      ClearFieldValue(field, depth);
      const std::size_t after = position_;
      position_ = field->value.begin;
      ParseValue(field, depth);
      position_ = after;
    }
    if (field->type == kGffCExoLocString && has_id) field->bits = str_ref;
  }

  // An outline's elements are only checked where they are read whole
  // later: elements given up for another value would go unchecked, so a
  // text that gives a top-level list a value again is read whole instead.
  void ClearFieldValue(GffJsonField* field, int depth) {
    if (outline_ && depth == 0 && !field->structs.empty()) Fail("a list's value given again");
    ClearValue(field);
  }

  static GffJsonField& Reset(GffJsonField* field) {
    field->type = 0;
    field->bits = 0;
    field->value = GffJsonSpan();
    ClearValue(field);
    return *field;
  }

  // A member given twice counts once, as its last.
  static void ClearValue(GffJsonField* field) {
    field->text.clear();
    field->substrings.clear();
    field->structs.clear();
  }

  void ParseValue(GffJsonField* field, int depth) {
    const std::uint32_t type = field->type;
    if (type <= kGffInt64) {
      field->bits = ParseInteger(type);
    } else if (type == kGffFloat || type == kGffDouble) {
      field->bits = ParseReal(type);
    } else if (type == kGffCExoString || type == kGffCResRef || type == kGffVoid) {
      const std::size_t start = position_;
      if (Peek() != '"')
        Fail(std::string("expected a string for a field of type ") + GffJsonTypeName(type));
      field->text = ParseString();
      if (type == kGffCResRef && field->text.size() > 255) {
        FailAt(start, "a resref of more than 255 bytes");
      }
    } else if (type == kGffCExoLocString) {
      ParseLocString(field);
    } else if (type == kGffStruct) {
      if (Peek() != '{') Fail("expected an object for a struct field");
      ParseStruct(&field->structs.emplace_back(), depth + 1, false);
    } else {
      if (Peek() != '[') Fail("expected an array for a list field");
      ++position_;
      if (Empty(']')) return;
      do {
        SkipSpace();
        if (Peek() != '{') Fail("expected an object for a list element");
        if (outline_ && depth == 0) {
          GffJsonStruct& element = field->structs.emplace_back();
          element.object.begin = position_;
          if (!SkipIndentedObject()) SkipObject();
          element.object.end = position_;
        } else {
          ParseStruct(&field->structs.emplace_back(), depth + 1, false);
        }
      } while (NextMember(']'));
    }
  }

  void ParseLocString(GffJsonField* field) {
    field->bits = 0xFFFFFFFF;
    if (Peek() != '{') Fail("expected an object for a field of type cexolocstring");
    ++position_;
    if (Empty('}')) return;
    do {
      SkipSpace();
      const std::size_t key_start = position_;
      const std::string key = ParseString();
      Expect(':');
      if (key == "id"sv) {
        field->bits = ParseUint32("STRREF");
        continue;
      }
      std::uint32_t id = 0;
      const auto result = std::from_chars(key.data(), key.data() + key.size(), id);
      if (key.empty() || result.ec != std::errc() || result.ptr != key.data() + key.size()) {
        FailAt(key_start, "substring id \"" + key + "\" is not a number");
      }
      SkipSpace();
      if (Peek() != '"') Fail("expected a string for a substring");
      field->substrings.emplace_back(id, ParseString());
    } while (NextMember('}'));
  }

  GffJsonDocument* document_;
  const std::string& text_;
  const bool raw_bytes_;
  const bool outline_;
  std::size_t position_ = 0;
  std::string scratch_;  // keys with escapes
  // Fields of the struct last read at each depth.
  std::vector<std::size_t> expected_;
};

}  // namespace

GffJsonDocument ReadGffJson(std::string text) {
  GffJsonDocument document;
  document.raw_bytes = !IsValidUtf8(text);
  document.text = std::move(text);
  Parser(&document, false).ParseDocument();
  return document;
}

GffJsonDocument ReadGffJsonOutline(std::string text) {
  GffJsonDocument document;
  document.raw_bytes = !IsValidUtf8(text);
  document.text = std::move(text);
  document.outline = true;
  try {
    Parser(&document, true).ParseDocument();
  } catch (const std::runtime_error&) {
    // Bad text, named as the whole read names its first fault, or text
    // whose elements were not where they seemed.
    return ReadGffJson(std::move(document.text));
  }
  return document;
}

struct GffJsonElementReader::Reading {
  explicit Reading(const GffJsonDocument& outline)
      : document(&outline), parser(outline.text, outline.raw_bytes, nullptr, false) {}
  const GffJsonDocument* document;
  Parser parser;
  GffJsonStruct element;
};

GffJsonElementReader::GffJsonElementReader(const GffJsonDocument& outline)
    : reading_(std::make_unique<Reading>(outline)) {}

GffJsonElementReader::~GffJsonElementReader() = default;

const GffJsonStruct& GffJsonElementReader::Read(const GffJsonStruct& element) {
  if (!reading_->document->outline) return element;
  // The fields of the element read before are used again.
  reading_->element.id = 0;
  reading_->parser.ParseElement(element.object, &reading_->element);
  return reading_->element;
}

}  // namespace kestrane
