// A module directory packed as the toolsets pack one into a .mod archive,
// for runs of the tool on modules kept as archives.
#ifndef KESTRANE_TESTS_SUPPORT_APP_MODULE_ARCHIVE_H_
#define KESTRANE_TESTS_SUPPORT_APP_MODULE_ARCHIVE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "support/containers/erf_encoder.h"

namespace kestrane {

namespace apptest {

// A module archive's header in the game's layout for |name_width| (32 for
// the second game, 16 for the first): a description in two languages, a
// build date and a description STRREF.
erftest::EncodeOptions ModuleArchiveOptions(int name_width);

// The files of |directory| (not below it) as an archive: module.ifo first,
// then the rest by name, so that templates and other types lie between the
// areas' files. Names are lower-cased, as the toolset stores them.
std::vector<std::uint8_t> PackDirectory(const std::string& directory,
                                        const erftest::EncodeOptions& options);

// Packs |module_directory| into "<module_directory>.mod" and removes the
// directory; returns the archive's path.
std::string PackModuleInPlace(const std::string& module_directory,
                              const erftest::EncodeOptions& options);

}  // namespace apptest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_APP_MODULE_ARCHIVE_H_
