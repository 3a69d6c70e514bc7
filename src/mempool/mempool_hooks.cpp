/*
 * Hands the chain layer three captureless lambdas over the global pool; each calls an operation
 * that takes the pool's lock itself.
 */
#include "mempool/mempool_hooks.h"

#include "chain/mempool_access.h"
#include "chain/mempool_usage.h"
#include "mempool/txmempool.h"

void InstallMempoolHooks()
{
    SetMempoolUsageFunction([] { return mempool.MemoryUsage(); });
    SetMempoolLookupFunction([](const uint256& hash, CTransaction& txOut) { return mempool.LookupTransaction(hash, txOut); });
    SetMempoolClearFunction([] { mempool.Clear(); });
}
