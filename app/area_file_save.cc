#include "app/area_file_save.h"

#include "common/run_interrupted.h"
#include "common/text_output.h"
#include "gff/gff_format.h"
#include "gff/gff_writer.h"

namespace kestrane {

bool SaveAreaFile(GffWriter& writer, const std::string& path, TextOutput* log) {
  PendingAreaFile file;
  // Replace runs only after a complete write.
  return file.Write(writer, path, log) && file.Replace(log);
}

bool PendingAreaFile::SerializeAhead(GffWriter& writer, MemoryAllowance* allowance) {
  if (!writer.SerializeIfAtMost(allowance->left(), GffFourCC("GIT "), WriteFlagSequentialize,
                                &bytes_))
    return false;
  // When the allowance refuses the bytes, the swap frees their storage, which clear() would keep.
  if (!allowance->Take(bytes_.size())) {
    std::vector<std::uint8_t>().swap(bytes_);
    return false;
  }
  allowance_ = allowance;
  return true;
}

void PendingAreaFile::LetGoOfBytes() {
  // allowance_ is set only once Take has succeeded, and cleared here, so the bytes are given back
  // once even though the destructor calls this again. The size must be read before the swap
  // empties the vector.
  if (allowance_ != nullptr) allowance_->GiveBack(bytes_.size());
  allowance_ = nullptr;
  std::vector<std::uint8_t>().swap(bytes_);
}

bool PendingAreaFile::WriteSerialized(const std::string& path, TextOutput* log) {
  StopIfInterrupted();
  path_ = path;
  std::string failure;
  const bool written = GffWriter::WriteReplacement(path, bytes_, &file_, &failure);
  // Comes before Fail, which may throw, and applies to a failed write as well.
  LetGoOfBytes();
  return written || Fail(failure, log);
}

bool PendingAreaFile::Write(GffWriter& writer, const std::string& path, TextOutput* log) {
  StopIfInterrupted();
  path_ = path;
  std::string failure;
  if (writer.WriteReplacement(path, GffFourCC("GIT "), WriteFlagSequentialize, &file_, &failure))
    return true;
  return Fail(failure, log);
}

bool PendingAreaFile::Flush(TextOutput* log) {
  StopIfInterrupted();
  if (file_.Flush()) return true;
  return Fail(file_.error(), log);
}

bool PendingAreaFile::Replace(TextOutput* log, platform::ReplacedFile* replaced) {
  StopIfInterrupted();
  if (file_.Commit(replaced)) return true;
  return Fail(file_.error(), log);
}

bool PendingAreaFile::Fail(std::string failure, TextOutput* log) {
  // A request to end the run deletes the file being written: no write fault.
  StopIfInterrupted();
  if (failure.empty()) failure = "unknown reason";
  log->WriteText("WARNING: Failed to write area instance file '%s' (%s).\n", path_.c_str(),
                 failure.c_str());
  return false;
}

}  // namespace kestrane
