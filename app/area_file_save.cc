#include "app/area_file_save.h"

#include "common/text_output.h"
#include "gff/gff_format.h"
#include "gff/gff_writer.h"

bool SaveAreaFile(GffWriter& writer, const std::string& path, TextOutput* log) {
  if (writer.Commit(path, GffFourCC("GIT "), WriteFlagSequentialize)) return true;
  log->WriteText("WARNING: Failed to write area instance file '%s'.\n", path.c_str());
  return false;
}
