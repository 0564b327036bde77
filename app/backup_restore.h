// -restore <backup dir>: the area files a -backup directory keeps go back
// into the module under their own names.
#ifndef KESTRANE_APP_BACKUP_RESTORE_H_
#define KESTRANE_APP_BACKUP_RESTORE_H_

#include "app/command_line.h"

namespace kestrane {

// Puts each area file of settings.restore_path back into the module
// directory (the home directory's, else the installation's), under the
// name it has there in any letter case, each file atomically, under the
// module's lock: of numbered copies (gate.git, gate.1.git, ...) the oldest,
// unless the path names one file. With -dryrun only says what it would do.
// Says on standard error what it did; returns the exit status.
int RestoreBackup(const RunSettings& settings);

}  // namespace kestrane

#endif  // KESTRANE_APP_BACKUP_RESTORE_H_
