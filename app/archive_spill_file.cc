#include "app/archive_spill_file.h"

#include "platform/process.h"
#include "platform/replacement_file.h"
#include "platform/system_error.h"

namespace kestrane {

namespace {

// Names tried before giving up; names of other temporary files of this
// process are taken already.
constexpr unsigned kNamesTried = 100;

}  // namespace

ArchiveSpillFile::~ArchiveSpillFile() {
  if (file_ == platform::kInvalidFile) return;
  platform::CloseFile(file_);
  platform::DeleteFile(path_);
}

bool ArchiveSpillFile::Create(const std::string& archive, std::string* reason) {
  const unsigned long process_id = platform::ProcessId();
  for (unsigned n = 0; n < kNamesTried; ++n) {
    // The name that Create of a replacement file would give; registered
    // before the file exists, so that no interruption can miss it.
    const std::string path = platform::TemporaryNameBeside(archive, process_id, 0x5000 + n);
    cleanup_ = std::make_unique<platform::InterruptionCleanup>(path);
    file_ = platform::CreateNewFile(path);
    if (file_ != platform::kInvalidFile) {
      path_ = path;
      break;
    }
    cleanup_.reset();
    if (platform::PathExists(path)) continue;
    *reason = platform::LastErrorText();
    return false;
  }
  if (file_ == platform::kInvalidFile) {
    *reason = "no free temporary name";
    return false;
  }
  // A request that came while the file was made found nothing to delete.
  if (platform::InterruptionStatus() != 0) {
    *reason = "interrupted";
    return false;
  }
  return true;
}

bool ArchiveSpillFile::Append(const std::uint8_t* bytes, std::size_t count, std::uint64_t* offset,
                              std::string* reason) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    *offset = end_;
    end_ += count;
  }
  // The platform's write puts all the bytes, stops short only where the
  // system wrote nothing more, or fails.
  std::size_t done = 0;
  if (!platform::WriteFileAt(file_, *offset, bytes, count, &done)) {
    *reason = platform::LastErrorText();
    return false;
  }
  if (done != count) {
    *reason = "nothing written";
    return false;
  }
  return true;
}

}  // namespace kestrane
