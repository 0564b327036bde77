// A small game for trying the tool: a home and an installation directory
// with a directory-mode module whose areas hold instances of every kind,
// and templates spread over every place the game looks for them.
#ifndef KESTRANE_TESTS_SUPPORT_APP_SAMPLE_GAME_H_
#define KESTRANE_TESTS_SUPPORT_APP_SAMPLE_GAME_H_

#include <string>
#include <vector>

namespace kestrane {

namespace apptest {

// The module's resource name.
inline constexpr char kSampleModule[] = "sample";

// The first-game sample's module, in <root>/nwn1/home/Modules.
inline constexpr char kFirstGameSampleModule[] = "sample1";

// Writes <root>/home and <root>/install, and a first-game sample in
// <root>/nwn1/home and <root>/nwn1/install (an installation whose templates
// are in KEY/BIF archives), replacing what an earlier call left there, so
// every run of the tool starts from the same state.
void WriteSampleGame(const std::string& root);

// The tool's command lines (without the program) for the game at |root|
// and for its first-game sample.
std::vector<std::string> SampleGameArguments(const std::string& root);
// The same refresh of the module kept as a JSON source tree (root/jsontree).
std::vector<std::string> SampleJsonTreeArguments(const std::string& root);
std::vector<std::string> FirstGameSampleArguments(const std::string& root);

}  // namespace apptest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_APP_SAMPLE_GAME_H_
