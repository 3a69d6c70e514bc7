// The network-adjusted clock: the local clock corrected by the offset the node estimates from
// its peers' clocks. Protocol times (block stamps, templates, peer addresses) are taken from it.
#ifndef ZORVANE_UTIL_ADJUSTED_TIME_H
#define ZORVANE_UTIL_ADJUSTED_TIME_H

#include <cstdint>

// The offset in force, in seconds; 0 until the peers' clocks have been sampled.
int64_t GetNetworkTimeOffset();
// Sets the offset; called only by the network time estimate.
void SetNetworkTimeOffset(int64_t offsetSeconds);
// GetTimeSeconds() (the mock time when one is set) plus the offset.
int64_t GetNetworkAdjustedTime();

#endif // ZORVANE_UTIL_ADJUSTED_TIME_H
