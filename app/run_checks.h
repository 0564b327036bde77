// What can be found out about a run's places before anything is read or
// written: a mistyped directory or an unwritable destination stops the run
// at once rather than after every area was rewritten.
#ifndef KESTRANE_APP_RUN_CHECKS_H_
#define KESTRANE_APP_RUN_CHECKS_H_

#include <string>

#include "app/command_line.h"

namespace kestrane {

// The first problem with the places |settings| name, as a line for
// standard error; empty when there is none. -home and -installdir must be
// existing directories; a -report file (the JSON report or the review page)
// must be creatable in an existing, writable directory, unless it exists
// (a file, a device, a pipe) and is not a directory; the -backup directory must be writable,
// or creatable below a writable one. Writability is tried with a file made
// and removed at once, as only that answers for every file system.
std::string FirstPlaceProblem(const RunSettings& settings);

// A summary line when the installation looks like the other game's than
// -nwn1 says (a first-game chitin.key or data/nwn_base.key without -nwn1,
// neither of them with it); empty when it fits.
std::string GameLayoutHint(const RunSettings& settings);

}  // namespace kestrane

#endif  // KESTRANE_APP_RUN_CHECKS_H_
