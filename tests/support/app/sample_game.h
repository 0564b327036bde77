// A small game for trying the tool: a home and an installation directory
// with a directory-mode module whose areas hold instances of every kind,
// and templates spread over every place the game looks for them.
#ifndef KESTRANE_TESTS_SUPPORT_APP_SAMPLE_GAME_H_
#define KESTRANE_TESTS_SUPPORT_APP_SAMPLE_GAME_H_

#include <string>
#include <vector>

namespace apptest {

// The module's resource name.
inline constexpr char kSampleModule[] = "sample";

// Writes <root>/home and <root>/install, replacing what an earlier call left
// there, so every run of the tool starts from the same state.
void WriteSampleGame(const std::string& root);

// The tool's command line (without the program) for the game at |root|.
std::vector<std::string> SampleGameArguments(const std::string& root);

}  // namespace apptest

#endif  // KESTRANE_TESTS_SUPPORT_APP_SAMPLE_GAME_H_
