/*
 * Links the chain state to the transaction pool through two replaceable functions that share one
 * mutex. A call works on its own copy, so replacing a function does not disturb a call already
 * running.
 */
#include "chain/mempool_access.h"

#include <mutex>
#include <utility>

namespace {
std::mutex mutexPoolFunctions;
MempoolLookupFunction lookupFunction;
MempoolClearFunction clearFunction;

// A copy taken under the mutex, so the call itself runs without it.
template <typename Function>
Function Installed(const Function& function)
{
    std::lock_guard<std::mutex> guard(mutexPoolFunctions);
    return function;
}
} // namespace

void SetMempoolLookupFunction(MempoolLookupFunction function)
{
    std::lock_guard<std::mutex> guard(mutexPoolFunctions);
    lookupFunction = std::move(function);
}

void SetMempoolClearFunction(MempoolClearFunction function)
{
    std::lock_guard<std::mutex> guard(mutexPoolFunctions);
    clearFunction = std::move(function);
}

bool LookupMempoolTransaction(const uint256& hash, CTransaction& txOut)
{
    const MempoolLookupFunction function = Installed(lookupFunction);
    // Without a function the test stops at false and txOut is untouched; calling an empty
    // std::function would throw.
    return function && function(hash, txOut);
}

void ClearMempool()
{
    const MempoolClearFunction function = Installed(clearFunction);
    if (function) function();
}
