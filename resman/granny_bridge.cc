#include "resman/granny_bridge.h"

#include <stdexcept>

#include "common/exception.h"
#include "platform/directory.h"
#include "platform/file.h"

namespace kestrane {

namespace {

constexpr const char kLibraryName[] = "granny2.dll";
// A function of two 32-bit arguments that removes them itself, as the
// library's export table names it.
constexpr const char kConvertFileToRawExport[] = "_GrannyConvertFileToRaw@8";

}  // namespace

GrannyLibrary::GrannyLibrary(const std::string& path) : path_(path) {
  module_ = platform::LoadSharedLibrary(path_);
  if (module_ == nullptr) throw RuntimeError(path_, "Failed to load granny2.dll");
  convert_file_to_raw_ = platform::FindSharedLibrarySymbol(module_, kConvertFileToRawExport);
  if (convert_file_to_raw_ == nullptr) {
    platform::FreeSharedLibrary(module_);
    module_ = nullptr;
    throw RuntimeError(path_, "Failed to resolve GrannyConvertFileToRaw");
  }
}

GrannyLibrary::~GrannyLibrary() {
  if (module_ != nullptr) platform::FreeSharedLibrary(module_);
  module_ = nullptr;
}

GrannyBridge::GrannyBridge(const std::string& path) : library_(new GrannyLibrary(path)) {}

GrannyBridge::~GrannyBridge() = default;

std::string FindGrannyLibraryPath(const std::string& install_directory) {
  const std::string path = platform::JoinPath(install_directory, kLibraryName);
  if (platform::PathExists(path)) return path;
  return kLibraryName;
}

}  // namespace kestrane
