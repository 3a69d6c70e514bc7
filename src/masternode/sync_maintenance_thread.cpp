#include "masternode/sync_maintenance_thread.h"

#include "masternode/masternode_sync.h"
#include "util/time.h"

void ThreadSyncMaintenance(CConnman* connman)
{
    while (true) {
        SleepMilliseconds(1000);
        syncTracker.ProcessTick(connman);
    }
}
