// What a demand hands back: the file that holds the resource's bytes and
// what the manager needs to take the demand back.
#ifndef KESTRANE_RESMAN_DEMANDED_FILE_H_
#define KESTRANE_RESMAN_DEMANDED_FILE_H_

#include <string>

#include "resman/resource_key.h"

namespace kestrane {

struct DemandedFile {
  ResourceKey key;
  std::string path;
  // A copy in the instance directory, deleted at the last release; false
  // for a file of a mounted directory, handed out in place.
  bool extracted = false;
};

}  // namespace kestrane

#endif  // KESTRANE_RESMAN_DEMANDED_FILE_H_
