// Where the loading stages look for a file the game keeps in either of its
// two trees: the user's home directory wins over the installation.
#ifndef KESTRANE_RESMAN_HOME_FIRST_PATH_H_
#define KESTRANE_RESMAN_HOME_FIRST_PATH_H_

#include <string>

namespace kestrane {

// home + "/" + |relative| when something exists there, otherwise the same
// under the installation directory (not tested further).
std::string HomeFirstPath(const std::string& home_directory, const std::string& install_directory,
                          const std::string& relative);

}  // namespace kestrane

#endif  // KESTRANE_RESMAN_HOME_FIRST_PATH_H_
