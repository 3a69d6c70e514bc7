#include "util/adjusted_time.h"

#include "util/time.h"

#include <atomic>

namespace {
// Written by the message-handler thread, read from every thread.
std::atomic<int64_t> networkTimeOffset{0};
} // namespace

int64_t GetNetworkTimeOffset()
{
    return networkTimeOffset.load();
}

void SetNetworkTimeOffset(int64_t offsetSeconds)
{
    networkTimeOffset.store(offsetSeconds);
}

int64_t GetNetworkAdjustedTime()
{
    return GetTimeSeconds() + GetNetworkTimeOffset();
}
