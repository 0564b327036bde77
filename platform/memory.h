// The process's heap, set up for a run's worker threads.
#ifndef KESTRANE_PLATFORM_MEMORY_H_
#define KESTRANE_PLATFORM_MEMORY_H_

namespace kestrane {

namespace platform {

// Sets the heap up for threads that each read, build and drop an area's
// buffers and trees of a few megabytes, area after area: the heap then grows
// in large steps and keeps large blocks for the next area, rather than
// changing the process's memory map a few pages at a time (every change
// holds up the page faults of all threads). Call once, first thing in
// main, before any thread starts; what a run does and writes is the same
// without it.
void SetUpHeap();

}  // namespace platform

}  // namespace kestrane

#endif  // KESTRANE_PLATFORM_MEMORY_H_
