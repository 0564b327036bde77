// Saving one area's refreshed instance file: the only place where the run
// writes into the module.
#ifndef KESTRANE_APP_AREA_FILE_SAVE_H_
#define KESTRANE_APP_AREA_FILE_SAVE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "app/memory_allowance.h"
#include "platform/replacement_file.h"

namespace kestrane {

class GffWriter;
class TextOutput;

// Writes |writer| over the .git at |path| (replacing it only once the new
// file is complete, and never when it is read-only). On failure the old file
// is left as it was, the write warning is logged with the system's reason,
// and the result is false. Throws RunInterrupted once the run is asked to
// end.
bool SaveAreaFile(GffWriter& writer, const std::string& path, TextOutput* log);

// The same in steps, for areas refreshed side by side and put in place in
// area order: Write leaves the complete new file beside the old one, Flush
// makes it durable (on a thread where waiting for the device costs nobody
// else), Replace puts it in place (keeping the old file's storage in
// |replaced|, when given, for the caller to release). Each step that fails logs the write warning
// and answers false; a file written but never put in place is deleted with the object.
class PendingAreaFile {
 public:
  PendingAreaFile() = default;
  ~PendingAreaFile() { LetGoOfBytes(); }
  PendingAreaFile(const PendingAreaFile&) = delete;
  PendingAreaFile& operator=(const PendingAreaFile&) = delete;

  // Makes the new file's bytes now, when they fit what is left of
  // |allowance| (held until they are written), so that writing the file
  // later is a copy into it that needs the tree no longer; false when
  // Write is to make them.
  bool SerializeAhead(GffWriter& writer, MemoryAllowance* allowance);
  bool Write(GffWriter& writer, const std::string& path, TextOutput* log);
  // Write of the bytes that SerializeAhead made, with the same failures.
  bool WriteSerialized(const std::string& path, TextOutput* log);
  bool Flush(TextOutput* log);
  bool Replace(TextOutput* log, platform::ReplacedFile* replaced = nullptr);

 private:
  bool Fail(std::string failure, TextOutput* log);
  void LetGoOfBytes();

  std::string path_;
  std::vector<std::uint8_t> bytes_;       // made by SerializeAhead
  MemoryAllowance* allowance_ = nullptr;  // what they count against
  platform::ReplacementFile file_;
};

}  // namespace kestrane

#endif  // KESTRANE_APP_AREA_FILE_SAVE_H_
