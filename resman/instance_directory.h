// The resource manager's private working directory under the user's
// temporary directory, where resources from archives are extracted.
#ifndef KESTRANE_RESMAN_INSTANCE_DIRECTORY_H_
#define KESTRANE_RESMAN_INSTANCE_DIRECTORY_H_

#include <string>

#include "platform/process.h"

namespace kestrane {

class TextOutput;

// Named "Morvath_" and the process id, and marked as in use by a liveness
// token for as long as the object lives. Creating one also removes the
// directories that dead instances left behind.
class InstanceDirectory {
 public:
  // Never reports file-system failures; |log| (may be null) gets the
  // clean-up lines and must outlive the constructor.
  explicit InstanceDirectory(TextOutput* log);
  // Removes the directory when it is empty, then gives up the token.
  ~InstanceDirectory();
  InstanceDirectory(const InstanceDirectory&) = delete;
  InstanceDirectory& operator=(const InstanceDirectory&) = delete;

  // The directory, ending with a separator.
  const std::string& path() const { return path_; }
  // False when the directory turned out not to be this user's own; nothing
  // is to be written into it then.
  bool owned() const { return owned_; }

 private:
  void ChooseName(const std::string& temporary_path);
  void Prepare(const std::string& temporary_path);
  void RemoveDefunctDirectories(const std::string& temporary_path);
  void RemoveOrphanTokens(const std::string& scan_root);

  TextOutput* log_;
  std::string path_;
  // Stands for the named event of the instance.
  platform::LivenessToken token_;
  bool owned_ = false;
};

}  // namespace kestrane

#endif  // KESTRANE_RESMAN_INSTANCE_DIRECTORY_H_
