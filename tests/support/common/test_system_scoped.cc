#include <cstdlib>

#include "support/common/test_system.h"

namespace kestrane {

namespace testsys {

std::vector<std::string> TemporaryDirectoryEnvironment(const std::string& directory) {
  std::vector<std::string> environment;
  for (const std::string& name : TemporaryDirectoryVariables())
    environment.push_back(name + "=" + directory);
  return environment;
}

ScopedTemporaryDirectory::ScopedTemporaryDirectory(const std::string& directory) {
  for (const std::string& name : TemporaryDirectoryVariables()) {
    Saved saved;
    saved.name = name;
    if (const char* old = std::getenv(name.c_str())) {
      // Tells a variable that was set to an empty value from one that was not set, which the
      // destructor must remove.
      saved.had = true;
      saved.value = old;
    }
    saved_.push_back(saved);
    SetVariable(name, directory);
  }
}

ScopedTemporaryDirectory::~ScopedTemporaryDirectory() {
  for (const Saved& saved : saved_) {
    if (saved.had) {
      SetVariable(saved.name, saved.value);
    } else {
      UnsetVariable(saved.name);
    }
  }
}

}  // namespace testsys

}  // namespace kestrane
