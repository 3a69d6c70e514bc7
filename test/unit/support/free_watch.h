// Lets a test look at a block's bytes at the moment it is given back to the global deallocation
// function (after any wipe by its allocator, before it is freed). The test binary replaces the
// global operator delete for this; see free_watch_fixture.cpp.
#ifndef ZORVANE_TEST_UNIT_SUPPORT_FREE_WATCH_H
#define ZORVANE_TEST_UNIT_SUPPORT_FREE_WATCH_H

#include <cstddef>
#include <vector>

namespace freewatch {
// Watches the block starting at p: when it is freed on this thread, its first len bytes are
// copied into seen. One block at a time.
void Watch(const void* p, size_t len, std::vector<unsigned char>& seen);
} // namespace freewatch

#endif // ZORVANE_TEST_UNIT_SUPPORT_FREE_WATCH_H
