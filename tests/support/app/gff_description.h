// Renders what the product's GFF reader sees in the same text form as
// apptest::Describe of an encoder struct.
#ifndef KESTRANE_TESTS_SUPPORT_APP_GFF_DESCRIPTION_H_
#define KESTRANE_TESTS_SUPPORT_APP_GFF_DESCRIPTION_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kestrane {

class GffReaderStruct;

namespace apptest {

// The bytes as lower-case hexadecimal digits, two per byte.
std::string Hex(const std::vector<std::uint8_t>& bytes);

std::string Describe(const GffReaderStruct& node);
// Field |index| of the struct: "Label:type=hex", nested structs and lists
// described in full.
std::string DescribeField(const GffReaderStruct& node, std::uint32_t index);

// The elements of the list |label| of a GFF file's root, each described.
std::vector<std::string> DescribeList(const std::string& path, const std::string& label);
// The whole root struct of a GFF file.
std::string DescribeFile(const std::string& path);

}  // namespace apptest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_APP_GFF_DESCRIPTION_H_
