// The system side of the model-library tests: installing the stub library
// with its export renamed, and asking whether a library file is loaded.
#ifndef KESTRANE_TESTS_SUPPORT_RESMAN_LOADED_LIBRARY_H_
#define KESTRANE_TESTS_SUPPORT_RESMAN_LOADED_LIBRARY_H_

#include <optional>
#include <string>

namespace kestrane {

namespace restest {

// Copies the library |source| to |target|, its export |old_name| renamed to
// |new_name| of the same length.
void CopyLibraryWithRenamedExport(const std::string& source, const std::string& target,
                                  const std::string& old_name, const std::string& new_name);

// Whether the library file at |path| is loaded into this process; nothing
// when the system does not tell.
std::optional<bool> IsLibraryLoaded(const std::string& path);

}  // namespace restest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_RESMAN_LOADED_LIBRARY_H_
