#include "app/area_file_save.h"

#include "common/run_interrupted.h"
#include "common/text_output.h"
#include "gff/gff_format.h"
#include "gff/gff_writer.h"

bool SaveAreaFile(GffWriter& writer, const std::string& path, TextOutput* log) {
  StopIfInterrupted();
  std::string failure;
  if (writer.Commit(path, GffFourCC("GIT "), WriteFlagSequentialize, &failure)) return true;
  // A request to end the run deletes the file being written: no write fault.
  StopIfInterrupted();
  if (failure.empty()) failure = "unknown reason";
  log->WriteText("WARNING: Failed to write area instance file '%s' (%s).\n", path.c_str(),
                 failure.c_str());
  return false;
}
