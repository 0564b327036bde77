// A private temporary directory for one test, removed with its contents.
#ifndef KESTRANE_TESTS_SUPPORT_COMMON_TEMP_DIR_H_
#define KESTRANE_TESTS_SUPPORT_COMMON_TEMP_DIR_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kestrane {

class TempDir {
 public:
  TempDir();
  // The same under |base| instead of the temporary directory.
  explicit TempDir(const std::string& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory's path, without a trailing separator.
  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string Join(const std::string& relative) const;

 private:
  std::string path_;
};

namespace testfs {

// Creates the parent directories as needed.
void WriteFile(const std::string& path, const std::string& bytes);
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const std::string& path);
void MakeDirectories(const std::string& path);
bool Exists(const std::string& path);
// Names in a directory, sorted, without "." and "..".
std::vector<std::string> ListNames(const std::string& path);
void RemoveTree(const std::string& path);

}  // namespace testfs

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_COMMON_TEMP_DIR_H_
