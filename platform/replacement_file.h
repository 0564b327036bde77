// A file's new contents, written beside it under a temporary name and put
// in its place with one rename: at every moment the file is either its old
// self or its complete new self, whatever happens to the process.
#ifndef KESTRANE_PLATFORM_REPLACEMENT_FILE_H_
#define KESTRANE_PLATFORM_REPLACEMENT_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/file.h"
#include "platform/interruption.h"

namespace kestrane {

namespace platform {

// The storage of a file that a replacement took the place of, kept until
// the object goes or Release is called. Giving that storage back to the file
// system can cost as much as writing the file (blocks freed, discarded on
// the device), so a caller that replaces files in order on one thread hands
// this to another thread to pay for. Empty where the system has no use for it.
class ReplacedFile {
 public:
  ReplacedFile() = default;
  ~ReplacedFile() { Release(); }
  ReplacedFile(ReplacedFile&& other) noexcept : handle_(other.handle_) {
    other.handle_ = kInvalidFile;
  }
  ReplacedFile& operator=(ReplacedFile&& other) = delete;
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // Takes hold of what |path| names now (a link itself, not its target).
  void Hold(const std::string& path);
  void Release();
  bool held() const { return handle_ != kInvalidFile; }

 private:
  OsFile handle_ = kInvalidFile;
};

class ReplacementFile {
 public:
  ReplacementFile() = default;
  // Deletes the temporary file unless it was committed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the temporary file beside |target|. A target that may not be
  // written is refused, as writing it in place would be: one this user has
  // no write access to, or one whose permission bits let nobody write it
  // (whoever runs the tool). The file is deleted on an interruption.
  bool Create(const std::string& target);
  // Lets Create make the file after an interruption, for what the stopped
  // run still writes about itself (its report); a further request to end
  // deletes it all the same.
  void AllowAfterInterruption() { after_interruption_ = true; }
  // The temporary file, open for reading and writing (until Close).
  OsFile file() const { return file_; }
  // Closes the temporary file once it is written, so that a file waiting
  // for its flush or commit holds no handle; Flush and Commit open it again
  // when they need to. False with the reason.
  bool Close();
  // Gives the temporary file the target's permission bits (and owner and
  // group where the process may set them) and flushes it to the storage
  // device, so that Commit, later, has only the rename left to do unless the
  // target's attributes changed meanwhile. Nothing may be written after it.
  bool Flush();
  // Flushes and closes the temporary file (unless Flush did and nothing
  // changed since), gives it the target's permission bits (and owner and
  // group where the process may set them), and renames it over the target.
  // With |replaced|, the old target's storage is kept in it, to be released
  // where the caller likes.
  bool Commit(ReplacedFile* replaced = nullptr);
  // Why the last step failed, in the system's words ("No space left on
  // device"), or "read-only file".
  const std::string& error() const { return error_; }

  // True for the names of temporary files: "<target>.kestrane-<id>-<n>.tmp".
  static bool IsTemporaryName(const std::string& name);

 private:
  bool Fail(const std::string& reason);

  // What the target carries besides its bytes, as Create found it, where
  // the system keeps permission bits, owner and group with the file.
  struct Attributes {
    bool known = false;
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
  };

  std::string target_;
  Attributes target_attributes_;
  std::string temp_path_;
  OsFile file_ = kInvalidFile;
  bool flushed_ = false;
  bool after_interruption_ = false;
  std::unique_ptr<InterruptionCleanup> cleanup_;
  std::string error_;
};

// The temporary name for |target|: the |counter|th of process |process_id|.
std::string TemporaryNameBeside(const std::string& target, unsigned long process_id,
                                unsigned counter);

// Deletes the temporary files that runs killed outright left in |directory|
// (only regular files with the temporary names; not below it). Only for a
// directory no other run is writing into. Returns the paths deleted, in the
// listing's order.
std::vector<std::string> RemoveLeftoverReplacements(const std::string& directory);
// The same for a directory already listed: |entries| is its listing (as
// ListDirectory gives it for any pattern that takes in the temporary
// names), and the files deleted leave it, so that it stays the listing of
// what the directory now holds.
std::vector<std::string> RemoveLeftoverReplacements(const std::string& directory,
                                                    std::vector<DirectoryEntry>* entries);

}  // namespace platform

}  // namespace kestrane

#endif  // KESTRANE_PLATFORM_REPLACEMENT_FILE_H_
