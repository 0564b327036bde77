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
//
// The C library's heap stays the run's: Debian's mimalloc, linked in its
// place, took 15 to 60 % more memory at the peak and was no faster with all
// workers (up to 26 % slower on a 297-area module).
void SetUpHeap();

}  // namespace platform

}  // namespace kestrane

#endif  // KESTRANE_PLATFORM_MEMORY_H_
