#include "containers/zip_container.h"

#include <unzip.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

#include "common/exception.h"
#include "containers/record_table_reader.h"
#include "containers/resource_size_limit.h"
#include "containers/zip_file_stream.h"
#include "platform/file.h"
#include "platform/path_split.h"

namespace kestrane {

namespace {

// minizip reports member names up to this long; longer ones are cut.
constexpr std::size_t kMaxMemberName = 256;
// Cap on the up-front reservation; larger archives still list in full.
constexpr std::uint64_t kReserveCap = 102400;
// Every member has a central-directory record of at least this many bytes,
// so a damaged count cannot reserve more than the archive could describe.
constexpr std::uint64_t kCentralRecordSize = 46;
constexpr std::size_t kBaseNameSize = 260;
constexpr std::size_t kExtensionSize = 32;

unzFile Archive(void* archive) { return static_cast<unzFile>(archive); }

// The splitter expects a drive-qualified path, so a member name is examined
// as "z:\" + name, lower-cased as a whole.
std::string ExaminedName(const char* member_name) {
  return AsciiLowerCase(std::string("Z:\\") + member_name);
}

struct SplitName {
  char base[kBaseNameSize];
  char extension[kExtensionSize];
};

// True when the name has an extension; |split| then holds the parts.
bool SplitMemberName(const std::string& examined, SplitName* split) {
  return platform::SplitPath(examined.c_str(), nullptr, 0, nullptr, 0, split->base,
                             sizeof(split->base), split->extension, sizeof(split->extension)) &&
         split->extension[0] != 0;
}

[[noreturn]] void ThrowOpenFailure(const std::string& path) {
  std::string message;
  try {
    message = "Failed to open .zip archive '" + path + "'.";
  } catch (const std::bad_alloc&) {
    throw RuntimeError(path, "Failed to open .zip archive.");
  }
  throw RuntimeError(path, message);
}

}  // namespace

ZipContainer::ZipContainer(const std::string& path) {
  // The library opens the archive by name and would wait on a FIFO: only a
  // path that opens as a regular file is handed to it.
  platform::OsFile file = platform::OpenForRead(path);
  if (file == platform::kInvalidFile) ThrowOpenFailure(path);
  platform::GetFileSize(file, &archive_size_);
  platform::CloseFile(file);
  zlib_filefunc_def functions;
  FillZipFileFunctions(&functions);
  archive_ = unzOpen2(path.c_str(), &functions);
  if (archive_ == nullptr) ThrowOpenFailure(path);
  try {
    Scan();
  } catch (...) {
    unzClose(Archive(archive_));
    archive_ = nullptr;
    RethrowInFile(path);
  }
}

ZipContainer::~ZipContainer() {
  if (archive_ == nullptr) return;
  if (member_open_) unzCloseCurrentFile(Archive(archive_));
  unzClose(Archive(archive_));
}

bool ZipContainer::CurrentMemberName(char* name, std::size_t size) {
  unz_file_info info;
  // One byte is kept back for the terminator minizip omits on long names.
  if (unzGetCurrentFileInfo(Archive(archive_), &info, name, size - 1, nullptr, 0, nullptr, 0) !=
      UNZ_OK)
    return false;
  name[size - 1] = 0;
  return true;
}

void ZipContainer::Scan() {
  if (member_open_) throw RuntimeError("Cannot scan an archive with a file opened.");
  char member_name[kMaxMemberName + 1];
  if (unzGoToFirstFile(Archive(archive_)) != UNZ_OK ||
      !CurrentMemberName(member_name, sizeof(member_name)))
    throw RuntimeError("unzGoToFirstFile failed");
  unz_global_info global;
  if (unzGetGlobalInfo(Archive(archive_), &global) != UNZ_OK)
    throw RuntimeError("unzGetGlobalInfo failed");
  entries_.reserve(
      ReserveCount(global.number_entry, kReserveCap, archive_size_, kCentralRecordSize));
  while (true) {
    AddCurrentMember(member_name);
    const int next = unzGoToNextFile(Archive(archive_));
    if (next == UNZ_END_OF_LIST_OF_FILE) break;
    if (next != UNZ_OK || !CurrentMemberName(member_name, sizeof(member_name)))
      throw RuntimeError("unzGoToNextFile failed");
  }
}

void ZipContainer::AddCurrentMember(const char* member_name) {
  // A folder entry, a README or a name too long to split names no resource:
  // it is passed over, as the directory container passes over such files,
  // and the archive's other members stay available.
  SplitName split;
  if (!SplitMemberName(ExaminedName(member_name), &split)) return;
  ZipEntry entry{};
  entry.name = MakeResRef(split.base);
  entry.type = ExtToResType(split.extension + 1);
  unz_file_pos position;
  if (unzGetFilePos(Archive(archive_), &position) != UNZ_OK)
    throw RuntimeError("unzGetFilePos failed");
  entry.pos_in_zip_directory = position.pos_in_zip_directory;
  entry.num_of_file = position.num_of_file;
  entries_.push_back(entry);
}

bool ZipContainer::IsOpenHandle(FileHandle handle) const {
  return handle != 0 && member_open_ && handle == open_handle_;
}

FileHandle ZipContainer::OpenEncapsulatedFile(const ResRef& name, ResType type) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].type == type && entries_[i].name == name) return OpenEncapsulatedFileByIndex(i);
  }
  return 0;
}

FileHandle ZipContainer::OpenEncapsulatedFileByIndex(FileIndex index) {
  const std::uint32_t position = static_cast<std::uint32_t>(index);
  if (member_open_ || position >= entries_.size()) return 0;
  const ZipEntry& entry = entries_[position];
  unz_file_pos file_pos;
  file_pos.pos_in_zip_directory = static_cast<uLong>(entry.pos_in_zip_directory);
  file_pos.num_of_file = static_cast<uLong>(entry.num_of_file);
  if (unzGoToFilePos(Archive(archive_), &file_pos) != UNZ_OK) return 0;
  // The central directory's sizes bound what the member inflates to: a
  // member that claims too much is refused before anything is inflated.
  unz_file_info info;
  if (unzGetCurrentFileInfo(Archive(archive_), &info, nullptr, 0, nullptr, 0, nullptr, 0) !=
          UNZ_OK ||
      !WithinSizeLimit(entry.type, info.uncompressed_size) ||
      !WithinInflationLimit(info.compressed_size, info.uncompressed_size))
    return 0;
  if (unzOpenCurrentFile(Archive(archive_)) != UNZ_OK) return 0;
  read_position_ = 0;
  member_open_ = true;
  open_handle_ = entry.pos_in_zip_directory + 1;
  return open_handle_;
}

bool ZipContainer::CloseEncapsulatedFile(FileHandle handle) {
  if (!IsOpenHandle(handle)) return false;
  // Its result would report a checksum mismatch; the data was already handed out.
  unzCloseCurrentFile(Archive(archive_));
  member_open_ = false;
  return true;
}

bool ZipContainer::ReadEncapsulatedFile(FileHandle handle, std::uint32_t offset,
                                        std::uint32_t bytes_to_read, std::uint32_t* bytes_read,
                                        void* buffer) {
  // Members are inflated front to back: a read must continue the previous one.
  if (!IsOpenHandle(handle) || offset != read_position_) return false;
  // minizip reports the count as an int.
  const unsigned count = std::min<std::uint32_t>(bytes_to_read, INT_MAX);
  const int got = unzReadCurrentFile(Archive(archive_), buffer, count);
  if (got <= 0) return false;
  *bytes_read = static_cast<std::uint32_t>(got);
  read_position_ += static_cast<std::uint32_t>(got);
  return true;
}

std::uint32_t ZipContainer::GetEncapsulatedFileSize(FileHandle handle) {
  if (!IsOpenHandle(handle)) return 0;
  unz_file_info info;
  if (unzGetCurrentFileInfo(Archive(archive_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return 0;
  return static_cast<std::uint32_t>(info.uncompressed_size);
}

ResType ZipContainer::GetEncapsulatedFileType(FileHandle handle) {
  if (!IsOpenHandle(handle)) return kInvalidResType;
  char member_name[kMaxMemberName + 1];
  if (!CurrentMemberName(member_name, sizeof(member_name))) return kInvalidResType;
  SplitName split;
  if (!SplitMemberName(ExaminedName(member_name), &split)) return kInvalidResType;
  return ExtToResType(split.extension + 1);
}

bool ZipContainer::GetEncapsulatedFileEntry(FileIndex index, ResRef* name, ResType* type) {
  const std::uint32_t position = static_cast<std::uint32_t>(index);
  if (position >= entries_.size()) return false;
  *name = entries_[position].name;
  *type = entries_[position].type;
  return true;
}

std::uint64_t ZipContainer::GetEncapsulatedFileCount() { return entries_.size(); }

}  // namespace kestrane
