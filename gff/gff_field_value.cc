#include "gff/gff_field_value.h"

#include <cstring>

namespace kestrane {

namespace {

// Little-endian reads within a field's value bytes; false past their end.
class ValueBytes {
 public:
  explicit ValueBytes(const GffFieldNode& field) : data_(field.Data()), size_(field.DataSize()) {}

  template <class T>
  bool Read(T* value) {
    if (size_ - at_ < sizeof(T)) return false;
    std::memcpy(value, data_ + at_, sizeof(T));
    at_ += sizeof(T);
    return true;
  }
  bool ReadText(std::size_t length, std::string* text) {
    if (size_ - at_ < length) return false;
    text->assign(reinterpret_cast<const char*>(data_ + at_), length);
    at_ += length;
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

template <class T, class Result>
std::optional<Result> Number(const GffFieldNode& field) {
  ValueBytes bytes(field);
  T value;
  if (!bytes.Read(&value)) return std::nullopt;
  return static_cast<Result>(value);
}

// A text after a length of |Length|'s size.
template <class Length>
std::optional<std::string> LengthPrefixed(const GffFieldNode& field) {
  ValueBytes bytes(field);
  Length length = 0;
  std::string text;
  if (!bytes.Read(&length) || !bytes.ReadText(length, &text)) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::uint64_t> GffUnsignedValue(const GffFieldNode& field) {
  switch (field.Type()) {
    case kGffByte:
      return Number<std::uint8_t, std::uint64_t>(field);
    case kGffWord:
      return Number<std::uint16_t, std::uint64_t>(field);
    case kGffDword:
      return Number<std::uint32_t, std::uint64_t>(field);
    case kGffDword64:
      return Number<std::uint64_t, std::uint64_t>(field);
    default:
      return std::nullopt;
  }
}

std::optional<std::int64_t> GffSignedValue(const GffFieldNode& field) {
  switch (field.Type()) {
    case kGffChar:
      return Number<std::int8_t, std::int64_t>(field);
    case kGffShort:
      return Number<std::int16_t, std::int64_t>(field);
    case kGffInt:
      return Number<std::int32_t, std::int64_t>(field);
    case kGffInt64:
      return Number<std::int64_t, std::int64_t>(field);
    default:
      return std::nullopt;
  }
}

std::optional<double> GffRealValue(const GffFieldNode& field) {
  switch (field.Type()) {
    case kGffFloat:
      return Number<float, double>(field);
    case kGffDouble:
      return Number<double, double>(field);
    default:
      return std::nullopt;
  }
}

std::optional<float> GffFloatValue(const GffFieldNode& field) {
  if (field.Type() != kGffFloat || field.DataSize() != sizeof(float)) return std::nullopt;
  return Number<float, float>(field);
}

std::optional<std::string> GffTextValue(const GffFieldNode& field) {
  switch (field.Type()) {
    case kGffCExoString:
      return LengthPrefixed<std::uint32_t>(field);
    case kGffCResRef:
      return LengthPrefixed<std::uint8_t>(field);
    default:
      return std::nullopt;
  }
}

std::optional<GffLocalizedString> GffLocalizedStringValue(const GffFieldNode& field) {
  if (field.Type() != kGffCExoLocString) return std::nullopt;
  ValueBytes bytes(field);
  std::uint32_t total = 0, count = 0;
  GffLocalizedString value;
  if (!bytes.Read(&total) || !bytes.Read(&value.str_ref) || !bytes.Read(&count)) {
    return std::nullopt;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    GffLocalizedSubstring substring;
    std::uint32_t length = 0;
    if (!bytes.Read(&substring.id) || !bytes.Read(&length) ||
        !bytes.ReadText(length, &substring.text))
      break;
    value.substrings.push_back(std::move(substring));
  }
  return value;
}

std::optional<std::vector<std::uint8_t>> GffVoidValue(const GffFieldNode& field) {
  if (field.Type() != kGffVoid) return std::nullopt;
  std::optional<std::string> data = LengthPrefixed<std::uint32_t>(field);
  if (!data) return std::nullopt;
  return std::vector<std::uint8_t>(data->begin(), data->end());
}

}  // namespace kestrane
