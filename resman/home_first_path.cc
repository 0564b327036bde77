#include "resman/home_first_path.h"

#include "platform/directory.h"
#include "platform/file.h"

namespace kestrane {

std::string HomeFirstPath(const std::string& home_directory, const std::string& install_directory,
                          const std::string& relative) {
  const std::string home = platform::JoinPath(home_directory, relative);
  if (platform::PathExists(home)) return home;
  return platform::JoinPath(install_directory, relative);
}

}  // namespace kestrane
