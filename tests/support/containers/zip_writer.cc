// Writes fixture archives with minizip's own writer, so the reader is tested
// against archives it did not make.
#include "support/containers/zip_writer.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "support/common/temp_dir.h"

namespace kestrane {

namespace ziptest {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::runtime_error("zip fixture: " + what + " failed for '" + path + "'");
}

void AddMember(zipFile zip, const Member& member, const std::string& path) {
  zip_fileinfo info{};
  const bool folder = !member.name.empty() && member.name.back() == '/';
  const int method = (member.deflate && !folder) ? Z_DEFLATED : 0;
  const int level = method == Z_DEFLATED ? Z_DEFAULT_COMPRESSION : 0;
  if (zipOpenNewFileInZip(zip, member.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                          level) != ZIP_OK)
    Fail("opening member " + member.name, path);
  // Write in slices so members larger than an unsigned int's worth of
  // bookkeeping stay simple and the deflater sees a realistic stream.
  constexpr std::size_t kSlice = 1 << 16;
  for (std::size_t at = 0; at < member.data.size(); at += kSlice) {
    const std::size_t n = std::min(kSlice, member.data.size() - at);
    if (zipWriteInFileInZip(zip, member.data.data() + at, static_cast<unsigned>(n)) != ZIP_OK)
      Fail("writing member " + member.name, path);
  }
  if (zipCloseFileInZip(zip) != ZIP_OK) Fail("closing member " + member.name, path);
}

// minizip opens its file by the C runtime's narrow name, which on Windows is
// in the code page: a path outside ASCII is written through a plain one.
bool IsAscii(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

void WriteZipDirectly(const std::string& path, const std::vector<Member>& members) {
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) Fail("creating archive", path);
  try {
    for (const Member& member : members) AddMember(zip, member, path);
  } catch (...) {
    zipClose(zip, nullptr);
    throw;
  }
  if (zipClose(zip, nullptr) != ZIP_OK) Fail("finishing archive", path);
}

}  // namespace

void WriteZip(const std::string& path, const std::vector<Member>& members) {
  if (IsAscii(path)) return WriteZipDirectly(path, members);
  TempDir plain(std::filesystem::temp_directory_path().string());
  const std::string staged = plain.Join("archive.zip");
  WriteZipDirectly(staged, members);
  testfs::WriteFile(path, testfs::ReadFile(staged));
}

}  // namespace ziptest

}  // namespace kestrane
