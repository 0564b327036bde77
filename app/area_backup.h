// Keeping the old area file before it is replaced (-backup <dir>).
#ifndef KESTRANE_APP_AREA_BACKUP_H_
#define KESTRANE_APP_AREA_BACKUP_H_

#include <string>

namespace kestrane {

// Keeps the file at |path| in |directory| under its own name or, when a
// backup of that name is there already, under the first free numbered
// form of it ("Town Square.1.git", ".2.git", ...): an earlier backup is
// never overwritten. A hard link where the file system allows one (the
// replacement is a rename, so the old bytes stay with the link), otherwise
// a copy. Creates |directory| and its parents when missing. Returns the backup's
// path; throws std::runtime_error with the reason.
std::string BackUpAreaFile(const std::string& path, const std::string& directory);

// The name of the |number|th backup of |name|: the name itself for 0.
std::string NumberedBackupName(const std::string& name, unsigned number);

}  // namespace kestrane

#endif  // KESTRANE_APP_AREA_BACKUP_H_
