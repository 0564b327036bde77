// The places a user names for what a run writes besides the area files
// (-report, -backup): they must not be what the run reads or rewrites, or a
// report would replace module.ifo and backups would become resources.
#ifndef KESTRANE_APP_OUTPUT_PATHS_H_
#define KESTRANE_APP_OUTPUT_PATHS_H_

#include <string>

#include "app/command_line.h"

namespace kestrane {

// Empty when the run may write its report and backups where |settings| say;
// otherwise the one-line message that refuses them. Refused: a report path
// that is the module directory, or an existing file in
// a directory the run reads from (the module, Modules, HAK, pwc, override,
// Data, tlk, nwm, a campaign), or a talk table or key of the home or
// installation directory itself; a backup directory that is one of those
// directories.
std::string RefusedOutputPath(const RunSettings& settings);

}  // namespace kestrane

#endif  // KESTRANE_APP_OUTPUT_PATHS_H_
