#include "platform/memory.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace kestrane {

namespace platform {

void SetUpHeap() {
#if defined(M_TOP_PAD) && defined(M_MMAP_THRESHOLD)
  constexpr int kMegabyte = 1024 * 1024;
  // Each thread's heap is made with this much room writable, and the main
  // heap grows by this much at a time: by default a worker's heap grows a
  // page or two at a time, and each growth (an mprotect) holds the process's
  // memory map while every other thread's page faults wait for it. 64 MiB is
  // a whole thread heap, so that a worker's heap, once made, never grows by
  // pages (a 100,000-instance area cost some 7,000 of them past 32 MiB).
  // Only what is touched takes memory.
  mallopt(M_TOP_PAD, 64 * kMegabyte);
  // Setting the pad fixes the size from which a block gets a mapping of its
  // own at 128 KiB, where the allocator would otherwise raise it as blocks
  // are freed. Above the largest file read whole (8 MiB), the .git buffers
  // and output buffers of one area come from the heap and serve the next
  // area, instead of a mapping made and dropped (and faulted in afresh) for
  // each.
  mallopt(M_MMAP_THRESHOLD, 32 * kMegabyte);
#endif
}

}  // namespace platform

}  // namespace kestrane
