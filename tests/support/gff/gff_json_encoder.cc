#include "support/gff/gff_json_encoder.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace kestrane {
namespace gfftest {
namespace {

const char* const kTypes[] = {"byte",          "char",  "word",   "short",  "dword",      "int",
                              "dword64",       "int64", "float",  "double", "cexostring", "resref",
                              "cexolocstring", "void",  "struct", "list"};

// Windows-1252 0x80-0x9F; the five undefined ones as C1 controls.
const unsigned kHigh[32] = {0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021,
                            0x2C6,  0x2030, 0x160,  0x2039, 0x152,  0x8D,   0x17D,  0x8F,
                            0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};

class Printer {
 public:
  Printer(const std::vector<std::uint8_t>& gff, const JsonStyle& style) : b_(gff), style_(style) {
    if (b_.size() < 56 || std::memcmp(b_.data() + 4, "V3.2", 4) != 0) {
      throw std::runtime_error("not a GFF V3.2 file");
    }
  }

  std::string Print() {
    Struct(0, 0, true);
    out_ += "\n";
    return out_;
  }

 private:
  std::uint32_t U32(std::size_t at) const {
    if (at + 4 > b_.size()) throw std::runtime_error("GFF read out of range");
    return b_[at] | b_[at + 1] << 8 | b_[at + 2] << 16 |
           static_cast<std::uint32_t>(b_[at + 3]) << 24;
  }
  std::uint32_t H(int word) const { return U32(4 * static_cast<std::size_t>(word)); }
  std::string Bytes(std::size_t at, std::size_t n) const {
    if (at + n > b_.size()) throw std::runtime_error("GFF read out of range");
    return std::string(b_.begin() + static_cast<std::ptrdiff_t>(at),
                       b_.begin() + static_cast<std::ptrdiff_t>(at + n));
  }

  void Quote(const std::string& text) {
    out_ += '"';
    for (unsigned char c : text) {
      switch (c) {
        case '"':
          out_ += "\\\"";
          continue;
        case '\\':
          out_ += "\\\\";
          continue;
        case '\n':
          out_ += "\\n";
          continue;
        case '\r':
          out_ += "\\r";
          continue;
        case '\t':
          out_ += "\\t";
          continue;
        case '\b':
          out_ += "\\b";
          continue;
        case '\f':
          out_ += "\\f";
          continue;
        default:
          break;
      }
      if (c < 0x20) {
        char buffer[8];
        std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
        out_ += buffer;
      } else if (c < 0x80 || style_.raw_bytes) {
        out_ += static_cast<char>(c);
      } else {
        const unsigned u = c < 0xA0 ? kHigh[c - 0x80] : c;
        if (u < 0x800) {
          out_ += static_cast<char>(0xC0 | (u >> 6));
          out_ += static_cast<char>(0x80 | (u & 0x3F));
        } else {
          out_ += static_cast<char>(0xE0 | (u >> 12));
          out_ += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
          out_ += static_cast<char>(0x80 | (u & 0x3F));
        }
      }
    }
    out_ += '"';
  }

  void Line(int depth) {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(2 * depth), ' ');
  }

  static bool KeyLess(const std::string& a, const std::string& b) {
    std::string x = a, y = b;
    for (char& c : x) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : y) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return x != y ? x < y : a < b;
  }

  void Float(float value) {
    char buffer[64];
    const int way = style_.mixed_floats ? floats_++ % 4 : 0;
    if (way == 0) {
      *std::to_chars(buffer, buffer + 63, value).ptr = '\0';
    } else if (way == 1) {
      std::snprintf(buffer, sizeof(buffer), "%.9g", static_cast<double>(value));
    } else if (way == 2) {
      std::snprintf(buffer, sizeof(buffer), "%.17g", static_cast<double>(value));
    } else {
      // The exponent with three digits, as one platform's printf writes it.
      std::snprintf(buffer, sizeof(buffer), "%.15e", static_cast<double>(value));
      char* e = std::strchr(buffer, 'e');
      if (e != nullptr && std::strlen(e) == 4) {
        std::memmove(e + 3, e + 2, 3);
        e[2] = '0';
      }
    }
    std::string text = buffer;
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    out_ += text;
  }

  void Struct(std::uint32_t index, int depth, bool root) {
    const std::size_t entry = H(2) + 12 * static_cast<std::size_t>(index);
    const std::uint32_t type = U32(entry);
    const std::uint32_t data = U32(entry + 4);
    const std::uint32_t count = U32(entry + 8);
    std::vector<std::uint32_t> fields;
    if (count == 1) fields.push_back(data);
    for (std::uint32_t i = 0; count > 1 && i < count; ++i)
      fields.push_back(U32(H(10) + data + 4 * i));
    std::vector<std::pair<std::string, std::uint32_t>> members;
    for (std::uint32_t f : fields) {
      const std::string label =
          Bytes(H(6) + 16 * static_cast<std::size_t>(U32(H(4) + 12 * f + 4)), 16);
      members.emplace_back(label.substr(0, std::min(label.find('\0'), label.size())), f);
    }
    members.emplace_back(root ? "__data_type" : "__struct_id", 0xFFFFFFFF);
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return KeyLess(a.first, b.first); });
    out_ += '{';
    for (std::size_t m = 0; m < members.size(); ++m) {
      if (m != 0) out_ += ',';
      Line(depth + 1);
      Quote(members[m].first);
      out_ += ": ";
      if (members[m].second == 0xFFFFFFFF) {
        if (root) {
          Quote(Bytes(0, 4));
        } else {
          out_ += std::to_string(type);
        }
      } else {
        Field(members[m].second, depth + 1);
      }
    }
    Line(depth);
    out_ += '}';
  }

  void Field(std::uint32_t f, int depth) {
    const std::size_t entry = H(4) + 12 * static_cast<std::size_t>(f);
    const std::uint32_t type = U32(entry);
    const std::uint32_t data = U32(entry + 8);
    if (type > 15) throw std::runtime_error("a field type without a JSON form");
    const std::size_t at = H(8) + static_cast<std::size_t>(data);
    out_ += '{';
    std::uint32_t str_ref = 0xFFFFFFFF;
    if (type == 14) {
      Line(depth + 1);
      out_ +=
          "\"__struct_id\": " + std::to_string(U32(H(2) + 12 * static_cast<std::size_t>(data))) +
          ",";
    }
    if (type == 12) {
      str_ref = U32(at + 4);
      if (str_ref != 0xFFFFFFFF) {
        Line(depth + 1);
        out_ += "\"id\": " + std::to_string(str_ref) + ",";
      }
    }
    Line(depth + 1);
    out_ += std::string("\"type\": \"") + kTypes[type] + "\",";
    Line(depth + 1);
    out_ += "\"value\": ";
    switch (type) {
      case 0:
        out_ += std::to_string(data & 0xFF);
        break;
      case 1:
        out_ += std::to_string(static_cast<std::int8_t>(data));
        break;
      case 2:
        out_ += std::to_string(data & 0xFFFF);
        break;
      case 3:
        out_ += std::to_string(static_cast<std::int16_t>(data));
        break;
      case 4:
        out_ += std::to_string(data);
        break;
      case 5:
        out_ += std::to_string(static_cast<std::int32_t>(data));
        break;
      case 6:
      case 7: {
        const std::uint64_t v = U32(at) | static_cast<std::uint64_t>(U32(at + 4)) << 32;
        out_ += type == 6 ? std::to_string(v) : std::to_string(static_cast<std::int64_t>(v));
        break;
      }
      case 8: {
        float v;
        std::memcpy(&v, &data, 4);
        Float(v);
        break;
      }
      case 9: {
        const std::uint64_t bits = U32(at) | static_cast<std::uint64_t>(U32(at + 4)) << 32;
        double v;
        std::memcpy(&v, &bits, 8);
        char buffer[64];
        *std::to_chars(buffer, buffer + 63, v).ptr = '\0';
        out_ += buffer;
        if (std::strpbrk(buffer, ".e") == nullptr) out_ += ".0";
        break;
      }
      case 10:
      case 13:
        Quote(Bytes(at + 4, U32(at)));
        break;
      case 11:
        Quote(Bytes(at + 1, Bytes(at, 1)[0] & 0xFF));
        break;
      case 12: {
        std::vector<std::pair<std::string, std::string>> strings;
        std::size_t p = at + 12;
        for (std::uint32_t k = 0, n = U32(at + 8); k < n; ++k) {
          const std::uint32_t length = U32(p + 4);
          strings.emplace_back(std::to_string(U32(p)), Bytes(p + 8, length));
          p += 8 + length;
        }
        std::stable_sort(strings.begin(), strings.end(),
                         [](const auto& a, const auto& b) { return KeyLess(a.first, b.first); });
        if (strings.empty()) {
          out_ += "{}";
          break;
        }
        out_ += '{';
        for (std::size_t k = 0; k < strings.size(); ++k) {
          if (k != 0) out_ += ',';
          Line(depth + 2);
          Quote(strings[k].first);
          out_ += ": ";
          Quote(strings[k].second);
        }
        Line(depth + 1);
        out_ += '}';
        break;
      }
      case 14:
        Struct(data, depth + 1, false);
        break;
      case 15: {
        const std::size_t list = H(12) + static_cast<std::size_t>(data);
        const std::uint32_t n = U32(list);
        if (n == 0) {
          out_ += "[]";
          break;
        }
        out_ += '[';
        for (std::uint32_t k = 0; k < n; ++k) {
          if (k != 0) out_ += ',';
          Line(depth + 2);
          Struct(U32(list + 4 + 4 * static_cast<std::size_t>(k)), depth + 2, false);
        }
        Line(depth + 1);
        out_ += ']';
        break;
      }
    }
    Line(depth);
    out_ += '}';
  }

  const std::vector<std::uint8_t>& b_;
  JsonStyle style_;
  std::string out_;
  int floats_ = 0;
};

}  // namespace

std::string GffToJson(const std::vector<std::uint8_t>& gff, const JsonStyle& style) {
  return Printer(gff, style).Print();
}

}  // namespace gfftest
}  // namespace kestrane
