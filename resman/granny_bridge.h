// The game's model library, loaded at run time and held for the manager's life.
#ifndef KESTRANE_RESMAN_GRANNY_BRIDGE_H_
#define KESTRANE_RESMAN_GRANNY_BRIDGE_H_

#include <memory>
#include <string>

#include "platform/shared_library.h"

namespace kestrane {

class GrannyLibrary {
 public:
  // Loads and resolves "_GrannyConvertFileToRaw@8", or throws.
  explicit GrannyLibrary(const std::string& path);
  virtual ~GrannyLibrary();
  GrannyLibrary(const GrannyLibrary&) = delete;
  GrannyLibrary& operator=(const GrannyLibrary&) = delete;

  void* GetConvertFileToRaw() const { return convert_file_to_raw_; }

 private:
  std::string path_;
  platform::LibraryHandle module_ = nullptr;
  void* convert_file_to_raw_ = nullptr;
};

class GrannyBridge {
 public:
  explicit GrannyBridge(const std::string& path);
  virtual ~GrannyBridge();

  const GrannyLibrary& library() const { return *library_; }

 private:
  std::shared_ptr<GrannyLibrary> library_;
};

// Where the library is loaded from: granny2.dll in the installation
// directory (its name matched in any letter case) when a file is there,
// otherwise the bare name, left to the system's library search order.
std::string FindGrannyLibraryPath(const std::string& install_directory);

}  // namespace kestrane

#endif  // KESTRANE_RESMAN_GRANNY_BRIDGE_H_
