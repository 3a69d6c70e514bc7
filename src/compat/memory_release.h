// Memory the process freed is given back to the system: the C library keeps what a program frees
// for its next allocations, so a burst (the queues of many peers that left) would otherwise stay
// resident after the burst is over.
#ifndef ZORVANE_COMPAT_MEMORY_RELEASE_H
#define ZORVANE_COMPAT_MEMORY_RELEASE_H

// Returns the free pages of every allocation arena to the system where the C library can; costs a
// walk of the free lists, so callers bound how often they ask. Any thread.
void ReleaseFreedMemory();

#endif // ZORVANE_COMPAT_MEMORY_RELEASE_H
