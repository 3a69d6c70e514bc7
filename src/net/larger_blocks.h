// The process-wide switch between the two block limits: set while the mip0001 deployment is
// active at the chain tip. The masternode layer's validation listener refreshes it on every new
// tip; until that layer runs it stays false, the state of a chain on which the deployment is not
// active. Read without a lock by the traffic limits and the block templates.
#ifndef ZORVANE_NET_LARGER_BLOCKS_H
#define ZORVANE_NET_LARGER_BLOCKS_H

#include <atomic>

extern std::atomic<bool> fLargerBlocksActive;

#endif // ZORVANE_NET_LARGER_BLOCKS_H
