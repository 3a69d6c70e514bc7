#include "mempool/mempool_hooks.h"

#include "chain/mempool_usage.h"
#include "mempool/txmempool.h"

void InstallMempoolHooks()
{
    SetMempoolUsageFunction([] { return mempool.MemoryUsage(); });
}
