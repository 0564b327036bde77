#include "support/common/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace kestrane {

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 text here as in the tool; the library's narrow form of a
// path is the code page's on Windows.
fs::path PathOf(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string TextOf(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Seeded per process: tests run as many processes at once, and an unseeded
// sequence would have them all try the same names first.
std::string MakeUniqueDirectory(fs::path base) {
  static std::mt19937 engine{std::random_device{}()};
  // Keeps names apart within the process even if the engine repeats a number.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    fs::path candidate =
        base / ("kestrane_test_" + std::to_string(engine()) + "_" + std::to_string(++counter));
    std::error_code ec;
    // create_directory returns false, without an error, for a directory that already exists, so
    // true means this call made it and no other process shares it. Any failure just moves on to
    // the next name.
    if (fs::create_directory(candidate, ec)) return TextOf(candidate);
  }
  throw std::runtime_error("cannot create a temporary directory");
}

fs::path DefaultBase() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return (tmp && *tmp) ? fs::path(tmp) : fs::temp_directory_path();
}

}  // namespace

TempDir::TempDir() : path_(MakeUniqueDirectory(DefaultBase())) {}

TempDir::TempDir(const std::string& base) : path_(MakeUniqueDirectory(PathOf(base))) {}

TempDir::~TempDir() { testfs::RemoveTree(path_); }

std::string TempDir::Join(const std::string& relative) const { return path_ + "/" + relative; }

namespace testfs {

void MakeDirectories(const std::string& path) { fs::create_directories(PathOf(path)); }

void WriteFile(const std::string& path, const std::string& bytes) {
  const fs::path p = PathOf(path);
  // A bare file name such as "x.bin" has no parent, and there is then nothing to create.
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  // Binary mode keeps newline bytes from being translated on Windows.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still exists here. An
  // error leaves a status that counts as not existing.
  return fs::exists(fs::symlink_status(PathOf(path), ec));
}

std::vector<std::string> ListNames(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(PathOf(path), ec)) {
    names.push_back(TextOf(entry.path().filename()));
  }
  // Directory iteration has no specified order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  // Restore permissions a test may have taken away, then remove.
  for (auto it = fs::recursive_directory_iterator(PathOf(path), ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::error_code ignored;
    // Changing permissions follows links, so a link is skipped to leave its target, perhaps
    // outside the tree, untouched. A directory gets its permissions back before the iterator steps
    // into it.
    if (!it->is_symlink())
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  // The error_code form reports failure without throwing, which matters because the TempDir
  // destructor comes through here.
  fs::remove_all(PathOf(path), ec);
}

}  // namespace testfs

}  // namespace kestrane
