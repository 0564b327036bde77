// Read-only mapping of whole files.
#ifndef KESTRANE_PLATFORM_MEMORY_MAP_H_
#define KESTRANE_PLATFORM_MEMORY_MAP_H_

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace kestrane {

namespace platform {

// Maps all of |file| read-only. Fails for an empty file.
bool MapWholeFile(OsFile file, const std::uint8_t** view, std::uint64_t* size);
void UnmapWholeFile(const std::uint8_t* view, std::uint64_t size);
// Lets the system drop the view's pages from memory; they are read again
// from the file when touched. For a large file read once from end to end.
void DropViewPages(const std::uint8_t* view, std::uint64_t size);

// Copies bytes out of a mapped view. Returns false, copying nothing further,
// when the storage behind the view fails (the file shrank under the mapping,
// or an I/O error): the in-page error. Other faults are not caught.
bool CopyFromView(void* destination, const std::uint8_t* source, std::size_t count);

}  // namespace platform

}  // namespace kestrane

#endif  // KESTRANE_PLATFORM_MEMORY_MAP_H_
