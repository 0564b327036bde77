// Reading a whole file into memory in one go.
#ifndef KESTRANE_PLATFORM_WHOLE_FILE_H_
#define KESTRANE_PLATFORM_WHOLE_FILE_H_

#include <string>

namespace kestrane {

namespace platform {

enum class WholeFileRead { kRead, kNotOpened, kNotRead };

// Reads the file at |path| into |bytes| (std::string or a vector of bytes);
// on failure |reason| receives the system's words for it.
template <class Bytes>
WholeFileRead ReadWholeFile(const std::string& path, Bytes* bytes, std::string* reason);

}  // namespace platform

}  // namespace kestrane

#endif  // KESTRANE_PLATFORM_WHOLE_FILE_H_
