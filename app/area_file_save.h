// Saving one area's refreshed instance file: the only place where the run
// writes into the module.
#ifndef KESTRANE_APP_AREA_FILE_SAVE_H_
#define KESTRANE_APP_AREA_FILE_SAVE_H_

#include <string>

class GffWriter;
class TextOutput;

// Writes |writer| over the .git at |path| (replacing it only once the new
// file is complete, and never when it is read-only). On failure the old file
// is left as it was, the write warning is logged with the system's reason,
// and the result is false. Throws RunInterrupted once the run is asked to
// end.
bool SaveAreaFile(GffWriter& writer, const std::string& path, TextOutput* log);

#endif  // KESTRANE_APP_AREA_FILE_SAVE_H_
