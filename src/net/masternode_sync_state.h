// Whether the masternode layer has synchronised its list, payments and governance objects. A
// masternode refuses inbound peers until it has. The masternode layer installs its answer at
// start-up, before the network threads run; until then the answer is that of a synchronisation
// that has not begun: not finished.
#ifndef ZORVANE_NET_MASTERNODE_SYNC_STATE_H
#define ZORVANE_NET_MASTERNODE_SYNC_STATE_H

#include <functional>

// An empty function restores the default.
void SetMasternodeSyncFinishedQuery(std::function<bool()> query);
// Any thread.
bool IsMasternodeSyncFinished();

#endif // ZORVANE_NET_MASTERNODE_SYNC_STATE_H
