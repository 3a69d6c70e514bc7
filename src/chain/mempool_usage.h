// What the chain-state flush needs of the transaction pool: its memory use and the default of its
// size limit. The pool layer installs its own function at start-up; without a pool the use is 0.
#ifndef ZORVANE_CHAIN_MEMPOOL_USAGE_H
#define ZORVANE_CHAIN_MEMPOOL_USAGE_H

#include <cstddef>
#include <cstdint>
#include <functional>

// "-maxmempool": the pool's size limit in megabytes.
inline constexpr int64_t DEFAULT_MAX_MEMPOOL_SIZE = 300;

// Answers the pool's dynamic memory use in bytes; takes the pool's own lock, so it is called
// without cs_main held.
using MempoolUsageFunction = std::function<size_t()>;

// An empty function stands for "no pool".
void SetMempoolUsageFunction(MempoolUsageFunction function);
// The installed function's answer, 0 without one.
size_t GetMempoolUsage();

#endif // ZORVANE_CHAIN_MEMPOOL_USAGE_H
