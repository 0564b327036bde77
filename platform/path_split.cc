#include "platform/path_split.h"

#include <cstring>

namespace kestrane {

namespace platform {
namespace {

struct Part {
  char* buffer;
  std::size_t size;
  const char* begin;
  std::size_t length;
};

// Also runs on pairs that failed validation, so it must tolerate a buffer with size 0.
void Clear(Part* parts, int count) {
  for (int i = 0; i < count; ++i) {
    if (parts[i].buffer != nullptr && parts[i].size > 0) parts[i].buffer[0] = 0;
  }
}

}  // namespace

bool SplitPath(const char* path, char* drive, std::size_t drive_size, char* directory,
               std::size_t directory_size, char* name, std::size_t name_size, char* extension,
               std::size_t extension_size) {
  Part parts[4] = {{drive, drive_size, path, 0},
                   {directory, directory_size, path, 0},
                   {name, name_size, path, 0},
                   {extension, extension_size, path, 0}};
  for (const Part& part : parts) {
    // A buffer must come with a size, and a size with a buffer.
    if ((part.buffer == nullptr) != (part.size == 0)) {
      Clear(parts, 4);
      return false;
    }
  }
  if (path == nullptr) {
    Clear(parts, 4);
    return false;
  }

  const char* p = path;
  if (p[0] != 0 && p[1] == ':') {
    parts[0] = {drive, drive_size, p, 2};
    p += 2;
  }
  const char* last_separator = nullptr;
  const char* last_dot = nullptr;
  for (const char* q = p; *q; ++q) {
    if (*q == '/' || *q == '\\') {
      last_separator = q;
      // Dots before a separator belong to the directory: "a.b/c" gives name "c" and no extension.
      last_dot = nullptr;
    } else if (*q == '.') {
      last_dot = q;
    }
  }
  const char* base = last_separator ? last_separator + 1 : p;
  const char* end = p + std::strlen(p);
  parts[1] = {directory, directory_size, p, static_cast<std::size_t>(base - p)};
  // A leading dot counts too: ".profile" gives an empty name and extension ".profile".
  const char* ext = last_dot ? last_dot : end;
  parts[2] = {name, name_size, base, static_cast<std::size_t>(ext - base)};
  parts[3] = {extension, extension_size, ext, static_cast<std::size_t>(end - ext)};

  for (const Part& part : parts) {
    // The extra one is the terminating zero: ".txt" needs size 5.
    if (part.buffer != nullptr && part.length + 1 > part.size) {
      Clear(parts, 4);
      return false;
    }
  }
  for (const Part& part : parts) {
    if (part.buffer == nullptr) continue;
    std::memcpy(part.buffer, part.begin, part.length);
    part.buffer[part.length] = 0;
  }
  return true;
}

}  // namespace platform

}  // namespace kestrane
