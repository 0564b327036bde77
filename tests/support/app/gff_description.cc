#include "support/app/gff_description.h"

#include <cstdio>
#include <stdexcept>

#include "gff/gff_reader.h"

namespace kestrane {

namespace apptest {

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  // Room for two digits and the ending zero that snprintf writes; a byte of 10 gives "0a".
  char digits[3];
  for (std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof(digits), "%02x", byte);
    text += digits;
  }
  return text;
}

std::string DescribeField(const GffReaderStruct& node, std::uint32_t index) {
  std::string label;
  std::uint32_t type = 0;
  if (!node.GetFieldName(index, &label) || !node.GetFieldType(index, &type)) {
    return "<unreadable field " + std::to_string(index) + ">";
  }
  std::string text = label + ":" + std::to_string(type) + "=";
  if (type == 14) {
    GffReaderStruct child;
    text += node.GetStruct(index, &child) ? Describe(child) : std::string("?");
  } else if (type == 15) {
    text += "[";
    GffReaderStruct element;
    // Ends at the first index the reader refuses, so an empty list gives "[]".
    for (std::uint32_t n = 0; node.GetListElementByIndex(index, n, &element); ++n) {
      if (n) text += ", ";
      text += Describe(element);
    }
    text += "]";
  } else {
    std::vector<std::uint8_t> data;
    std::string raw_label;
    std::uint32_t raw_type = 0;
    bool is_complex = false;
    if (!node.GetFieldRawData(index, &data, &raw_label, &raw_type, &is_complex)) return text + "?";
    text += Hex(data);
  }
  return text;
}

std::string Describe(const GffReaderStruct& node) {
  std::string text = "s" + std::to_string(node.GetType()) + "{";
  for (std::uint32_t i = 0; i < node.GetFieldCount(); ++i) {
    if (i) text += ", ";
    text += DescribeField(node, i);
  }
  return text + "}";
}

std::vector<std::string> DescribeList(const std::string& path, const std::string& label) {
  GffReader reader(path, nullptr);
  std::vector<std::string> elements;
  GffReaderStruct element;
  // A label the reader cannot find gives an empty vector, the same as an empty list.
  for (std::uint32_t n = 0; reader.GetRootStruct().GetListElement(label.c_str(), n, &element);
       ++n) {
    elements.push_back(Describe(element));
  }
  return elements;
}

std::string DescribeFile(const std::string& path) {
  GffReader reader(path, nullptr);
  return Describe(reader.GetRootStruct());
}

}  // namespace apptest

}  // namespace kestrane
