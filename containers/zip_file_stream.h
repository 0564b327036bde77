// The file functions minizip reads a zip archive through: a C runtime stream
// with a small buffer, whose position the functions keep themselves so that
// minizip's many tell calls and short forward seeks cost no system call.
#ifndef KESTRANE_CONTAINERS_ZIP_FILE_STREAM_H_
#define KESTRANE_CONTAINERS_ZIP_FILE_STREAM_H_

#include <ioapi.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kestrane {

// The stream's own buffer; seeks forward within it become reads.
inline constexpr std::size_t kZipStreamBufferSize = 1024;

// One per open archive; created by the open function, freed by close.
struct ZipFileStream {
  std::FILE* stream;
  std::uint32_t position;
  // Handed to the runtime: glibc ignores the size asked for unless it is
  // given the buffer, and would read 4 KiB at a time.
  char buffer[kZipStreamBufferSize];
};

// Fills |functions| with the stream functions (no user data).
void FillZipFileFunctions(zlib_filefunc_def* functions);

}  // namespace kestrane

#endif  // KESTRANE_CONTAINERS_ZIP_FILE_STREAM_H_
