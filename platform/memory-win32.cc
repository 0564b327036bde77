#include "platform/memory.h"

namespace kestrane {

namespace platform {

// The C runtime's heap here is the system's, which grows and serves threads
// without settings of this kind.
void SetUpHeap() {}

}  // namespace platform

}  // namespace kestrane
