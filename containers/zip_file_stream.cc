#include "containers/zip_file_stream.h"

#include <new>

#include "platform/arguments.h"

namespace kestrane {

namespace {

// Reads and throws away |count| bytes (at most one buffer's worth), keeping
// the stream's buffered data instead of discarding it with a real seek.
bool SkipForward(ZipFileStream* file, std::uint32_t count) {
  // Callers check the distance first, since a count above 1024 would overrun this array. A short
  // read still advances the position by what arrived, and the false result sends the caller on to
  // a real seek.
  unsigned char scratch[kZipStreamBufferSize];
  const std::size_t got = std::fread(scratch, 1, count, file->stream);
  file->position += static_cast<std::uint32_t>(got);
  return got == count;
}

const char* ModeText(int mode) {
  // This test comes first because a plain read also carries the existing flag: mode 5 (read 1 plus
  // existing 4) masks to 1 and gives "rb", while mode 7 adds write and falls through to "r+b".
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ) return "rb";
  if (mode & ZLIB_FILEFUNC_MODE_EXISTING) return "r+b";
  if (mode & ZLIB_FILEFUNC_MODE_CREATE) return "wb";
  return nullptr;
}

voidpf ZCALLBACK OpenStream(voidpf /*opaque*/, const char* filename, int mode) {
  const char* mode_text = ModeText(mode);
  if (filename == nullptr || mode_text == nullptr) return nullptr;
  std::FILE* stream = platform::OpenFileStream(filename, mode_text);
  if (stream == nullptr) return nullptr;
  // The non-throwing new keeps an exception from passing through minizip's C code; failure is
  // reported as null, after closing the stream that nothing else owns yet.
  ZipFileStream* file = new (std::nothrow) ZipFileStream{stream, 0, {}};
  if (file == nullptr) {
    std::fclose(stream);
    return nullptr;
  }
  // The buffer lives in the ZipFileStream, which close frees only after
  // the stream is closed.
  std::setvbuf(stream, file->buffer, _IOFBF, sizeof(file->buffer));
  return file;
}

uLong ZCALLBACK ReadStream(voidpf /*opaque*/, voidpf stream, void* buffer, uLong size) {
  ZipFileStream* file = static_cast<ZipFileStream*>(stream);
  const std::size_t got = std::fread(buffer, 1, size, file->stream);
  file->position += static_cast<std::uint32_t>(got);
  return got;
}

uLong ZCALLBACK WriteStream(voidpf /*opaque*/, voidpf stream, const void* buffer, uLong size) {
  ZipFileStream* file = static_cast<ZipFileStream*>(stream);
  const std::size_t put = std::fwrite(buffer, 1, size, file->stream);
  file->position += static_cast<std::uint32_t>(put);
  return put;
}

long ZCALLBACK TellStream(voidpf /*opaque*/, voidpf stream) {
  return static_cast<ZipFileStream*>(stream)->position;
}

long ZCALLBACK SeekStream(voidpf /*opaque*/, voidpf stream, uLong offset_value, int origin) {
  ZipFileStream* file = static_cast<ZipFileStream*>(stream);
  const std::uint32_t offset = static_cast<std::uint32_t>(offset_value);
  long target = 0;
  int whence = SEEK_SET;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      if (offset == file->position) return 0;
      // From position 100, a seek to 1124 is 1024 bytes ahead and is read through, while 1125 or
      // any backward target takes the fseek below.
      if (offset > file->position && offset - file->position <= kZipStreamBufferSize &&
          SkipForward(file, offset - file->position))
        return 0;
      target = static_cast<long>(offset);
      break;
    case ZLIB_FILEFUNC_SEEK_CUR: {
      // Saved before SkipForward, which moves the position even when it falls short; the absolute
      // target must count from where the seek began.
      const std::uint32_t before = file->position;
      if (offset == 0) return 0;
      if (offset < kZipStreamBufferSize && SkipForward(file, offset)) return 0;
      target = static_cast<long>(before) + static_cast<long>(offset);
      break;
    }
    case ZLIB_FILEFUNC_SEEK_END:
      target = static_cast<long>(offset);
      whence = SEEK_END;
      break;
    default:
      return -1;
  }
  // The seek's own result is not needed: the position is what the runtime
  // reports afterwards, so tell stays truthful either way.
  std::fseek(file->stream, target, whence);
  file->position = static_cast<std::uint32_t>(std::ftell(file->stream));
  return 0;
}

int ZCALLBACK CloseStream(voidpf /*opaque*/, voidpf stream) {
  ZipFileStream* file = static_cast<ZipFileStream*>(stream);
  const int result = std::fclose(file->stream);
  delete file;
  return result;
}

int ZCALLBACK ErrorStream(voidpf /*opaque*/, voidpf stream) {
  return std::ferror(static_cast<ZipFileStream*>(stream)->stream);
}

}  // namespace

void FillZipFileFunctions(zlib_filefunc_def* functions) {
  functions->zopen_file = OpenStream;
  functions->zread_file = ReadStream;
  functions->zwrite_file = WriteStream;
  functions->ztell_file = TellStream;
  functions->zseek_file = SeekStream;
  functions->zclose_file = CloseStream;
  functions->zerror_file = ErrorStream;
  functions->opaque = nullptr;
}

}  // namespace kestrane
