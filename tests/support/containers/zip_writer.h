// Zip archives for test fixtures, written with minizip's writing API.
#ifndef KESTRANE_TESTS_SUPPORT_CONTAINERS_ZIP_WRITER_H_
#define KESTRANE_TESTS_SUPPORT_CONTAINERS_ZIP_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kestrane {

namespace ziptest {

struct Member {
  std::string name;  // may contain "/" folders; a name ending in "/" is a folder entry
  std::vector<std::uint8_t> data;
  bool deflate = true;
};

// Throws std::runtime_error when the archive cannot be written.
void WriteZip(const std::string& path, const std::vector<Member>& members);

}  // namespace ziptest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_CONTAINERS_ZIP_WRITER_H_
