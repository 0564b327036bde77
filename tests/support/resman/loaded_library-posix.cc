#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/resman/granny_stub/elf_export.h"
#include "support/resman/loaded_library.h"

namespace kestrane {

namespace restest {

void CopyLibraryWithRenamedExport(const std::string& source, const std::string& target,
                                  const std::string& old_name, const std::string& new_name) {
  elftest::CopyWithRenamedExport(source, target, old_name, new_name);
}

std::optional<bool> IsLibraryLoaded(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  if (!maps) return std::nullopt;
  std::stringstream text;
  text << maps.rdbuf();
  // The map lists resolved paths, so symbolic links must be resolved first; canonical throws if
  // the file does not exist.
  return text.str().find(std::filesystem::canonical(path).string()) != std::string::npos;
}

}  // namespace restest

}  // namespace kestrane
