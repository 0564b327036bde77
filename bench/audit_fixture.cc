// Writes the files that the compatibility audit (tools/compat_audit.sh)
// cannot make with the shell alone, from the test fixture encoders:
//   audit_fixture ifo <module.ifo> -name <text> [-tlk <talk table>]
//                 [-hak <name> ...] [-area <name> ...]
//       a module.ifo (an area may be listed twice, a hak may be missing);
//   audit_fixture mod <archive> <name width> <file> ...
//       an ERF archive holding the files under their own names (16 for the
//       first game, 32 for the second).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "support/common/temp_dir.h"
#include "support/resman/game_tree.h"

using namespace kestrane;

namespace {

int Usage() {
  std::fputs(
      "usage: audit_fixture ifo <module.ifo> -name <text> [-tlk <name>] [-hak <name> ...] "
      "[-area <name> ...]\n"
      "       audit_fixture mod <archive> <name width> <file> ...\n",
      stderr);
  return 2;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int WriteModuleIfo(const std::vector<std::string>& args) {
  restest::ModuleInfo info;
  for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
    const std::string& option = args[i];
    const std::string& value = args[i + 1];
    if (option == "-name") {
      info.name = value;
    } else if (option == "-tlk") {
      info.custom_tlk = value;
    } else if (option == "-hak") {
      info.haks.push_back(value);
    } else if (option == "-area") {
      info.areas.push_back(value);
    } else {
      return Usage();
    }
  }
  if (args.size() % 2 != 1) return Usage();
  testfs::WriteFile(args[0], restest::EncodeModuleIfo(info));
  return 0;
}

int WriteArchive(const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage();
  const int name_width = std::atoi(args[1].c_str());
  if (name_width != 16 && name_width != 32) return Usage();
  std::vector<restest::File> files;
  for (std::size_t i = 2; i < args.size(); ++i) {
    files.push_back({BaseName(args[i]), testfs::ReadFile(args[i])});
  }
  testfs::WriteFile(args[0], restest::EncodeErf(files, name_width, "MOD "));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  try {
    if (command == "ifo") return WriteModuleIfo(args);
    if (command == "mod") return WriteArchive(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "audit_fixture: %s\n", e.what());
    return 1;
  }
  return Usage();
}
