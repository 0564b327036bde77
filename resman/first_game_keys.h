// The KEY archives of a first-game installation, which index the game's own
// data (its BIF files): the classic layout's chitin.key with the keys of the
// expansions and patches beside it, or the Enhanced Edition's
// data/nwn_base.key.
#ifndef KESTRANE_RESMAN_FIRST_GAME_KEYS_H_
#define KESTRANE_RESMAN_FIRST_GAME_KEYS_H_

#include <string>
#include <vector>

namespace kestrane {

// The names (relative to the installation directory, without ".key") of the
// KEY files that |install_directory| holds, first searched first: patch keys,
// then expansion keys (the later before the earlier), then the base key.
// Letter case is the file system's concern (the KEY stage resolves it).
std::vector<std::string> FirstGameKeyNames(const std::string& install_directory);

}  // namespace kestrane

#endif  // KESTRANE_RESMAN_FIRST_GAME_KEYS_H_
