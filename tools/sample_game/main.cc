// Writes the sample game that the README's first command runs the tool on.
#include <cstdio>
#include <exception>
#include <string>

#include "support/app/sample_game.h"

using namespace kestrane;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf(
        "Usage: kestrane_sample_game <directory>\n"
        "Writes <directory>/home, <directory>/install, the module as a JSON source tree in\n"
        "<directory>/jsontree and the first-game sample in\n"
        "<directory>/nwn1, replacing earlier copies.\n");
    return 2;
  }
  const std::string root = argv[1];
  try {
    apptest::WriteSampleGame(root);
  } catch (const std::exception& error) {
    std::printf("Failed to write the sample game: %s\n", error.what());
    return 1;
  }
  std::printf("Sample game written to %s/home and %s/install (module '%s').\n", root.c_str(),
              root.c_str(), apptest::kSampleModule);
  std::printf("The module as a JSON source tree written to %s/jsontree.\n", root.c_str());
  std::printf("First-game sample written to %s/nwn1/home and %s/nwn1/install (module '%s').\n",
              root.c_str(), root.c_str(), apptest::kFirstGameSampleModule);
  return 0;
}
