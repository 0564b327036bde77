#include "platform/arguments.h"

namespace kestrane {

namespace platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::FILE* OpenFileStream(const std::string& path, const char* mode) {
  // "e": close on exec.
  return std::fopen(path.c_str(), (std::string(mode) + "e").c_str());
}

}  // namespace platform

}  // namespace kestrane
