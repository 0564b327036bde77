// Files as the operating system sees them. Every function reports failure
// through its result; nothing here throws.
#ifndef KESTRANE_PLATFORM_FILE_H_
#define KESTRANE_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrane {

namespace platform {

// An open file. On POSIX a descriptor, on Win32 a HANDLE value.
using OsFile = std::intptr_t;
inline constexpr OsFile kInvalidFile = -1;

enum class SeekOrigin { kBegin, kCurrent, kEnd };

// Opens an existing regular file for reading. A directory, FIFO, device or
// socket is refused at once, without waiting on it.
OsFile OpenForRead(const std::string& path);
// The same, with the file's size as the check of its kind found it.
OsFile OpenForRead(const std::string& path, std::uint64_t* size);
// A directory held open so that the files below it open by their paths
// relative to it, without the directories above it looked up again for
// each; where the system has no such lookup, kInvalidFile (as when the
// directory cannot be opened): the full paths are then used.
OsFile OpenDirectoryForLookups(const std::string& path);
void CloseDirectoryForLookups(OsFile directory);
// OpenForRead(|path|, |size|) for a |path| whose part from |relative_start|
// on is relative to the held |directory| (and |path| up to there names it).
OsFile OpenForReadBelow(OsFile directory, const std::string& path, std::size_t relative_start,
                        std::uint64_t* size);
// Opens an existing file of any kind but a directory for reading, waiting
// as its kind does: for what a user names as input (a response file may be
// a pipe, "@/dev/stdin"), never for what a file names.
OsFile OpenInputForRead(const std::string& path);
// Opens an existing file that is not a directory for writing in place,
// neither creating nor truncating it: what a user names as output when it
// is a device, a FIFO or the like (a pipe of the shell, "/dev/stdout").
OsFile OpenExistingForWrite(const std::string& path);
// Creates or truncates a file for writing (and reading when asked).
OsFile CreateForWrite(const std::string& path, bool also_read);
// Creates or truncates a private (owner-only) file without following a
// symbolic link at the final component, for files the tool extracts.
OsFile CreatePrivateFile(const std::string& path);
// Creates a new file that did not exist before (fails if it does), beside
// others in a directory; used for write-then-rename replacement.
OsFile CreateNewFile(const std::string& path);
bool CloseFile(OsFile file);

// Reads or writes at the file pointer, advancing it. |done| receives the
// number of bytes moved; a short count at the end of a file is success.
bool ReadFile(OsFile file, void* buffer, std::size_t count, std::size_t* done);
bool WriteFile(OsFile file, const void* buffer, std::size_t count, std::size_t* done);
// Where a positioned transfer leaves the file pointer: where it was, or
// anywhere, for a file only ever read by offset (keeping it costs Win32 two
// more calls per transfer).
enum class FilePointer { kKept, kAnywhere };
// Positioned forms; they do not move the file pointer unless allowed to.
bool ReadFileAt(OsFile file, std::uint64_t offset, void* buffer, std::size_t count,
                std::size_t* done, FilePointer pointer = FilePointer::kKept);
bool WriteFileAt(OsFile file, std::uint64_t offset, const void* buffer, std::size_t count,
                 std::size_t* done);

bool SeekFile(OsFile file, std::int64_t distance, SeekOrigin origin, std::uint64_t* new_position);
bool GetFileSize(OsFile file, std::uint64_t* size);
// Sets the end of the file at the current file pointer.
bool SetEndOfFile(OsFile file);
// Flushes the file's data to the storage device.
bool FlushFile(OsFile file);
// Has the system start writing what was written to the file so far to the
// storage device, without waiting: a large file's later flush then waits
// for less. Only a hint; nothing is reported.
void StartWritingOut(OsFile file);

bool DeleteFile(const std::string& path);
// True when anything (file, directory, link) exists at the path.
bool PathExists(const std::string& path);
// True when the path names a directory (a link to one counts).
bool IsDirectory(const std::string& path);
// What a path leads to, links followed.
enum class PathKind { kMissing, kRegularFile, kDirectory, kOther };
PathKind GetPathKind(const std::string& path);
// The absolute path of what |path| leads to, with every link and "." or
// ".." resolved; false when it leads nowhere.
bool ResolvePath(const std::string& path, std::string* resolved);
// Atomically replaces |target| by |source|; |target| may be absent.
bool ReplaceFile(const std::string& source, const std::string& target);
// Makes |link_path| a second name of the existing file |existing| (a hard
// link); fails when |link_path| exists or the file system cannot link.
bool CreateHardLink(const std::string& existing, const std::string& link_path);
// Gives |path| the permission bits of |model| (no-op when |model| is absent).
void CopyPermissions(const std::string& model, const std::string& path);

}  // namespace platform

}  // namespace kestrane

#endif  // KESTRANE_PLATFORM_FILE_H_
