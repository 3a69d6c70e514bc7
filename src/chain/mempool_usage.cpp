/*
 * Reports the pool's memory use through a replaceable function, copied under the mutex and called
 * after its release, so the pool's lock is not taken inside this one.
 */
#include "chain/mempool_usage.h"

#include <mutex>
#include <utility>

namespace {
std::mutex mutexUsageFunction;
MempoolUsageFunction usageFunction;
} // namespace

void SetMempoolUsageFunction(MempoolUsageFunction function)
{
    std::lock_guard<std::mutex> guard(mutexUsageFunction);
    usageFunction = std::move(function);
}

size_t GetMempoolUsage()
{
    MempoolUsageFunction function;
    {
        std::lock_guard<std::mutex> guard(mutexUsageFunction);
        function = usageFunction;
    }
    return function ? function() : 0;
}
