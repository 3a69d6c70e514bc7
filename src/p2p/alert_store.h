// The network alerts this node holds: every alert ProcessAlert accepted, until a later accepted
// alert cancels it or finds it out of effect. Kept in memory only, for the whole process.
#ifndef ZORVANE_P2P_ALERT_STORE_H
#define ZORVANE_P2P_ALERT_STORE_H

#include "p2p/alert.h"
#include "serialize/uint256.h"
#include "util/sync.h"

#include <map>

// Held alerts by hash, guarded by cs_mapAlerts. Lock order: cs_mapAlerts before cs_vNodes and
// before any lock of a node.
extern std::map<uint256, CAlert> mapAlerts;
extern CCriticalSection cs_mapAlerts;

// Installs the held alerts as the alert scan of the chain's status texts (GetWarnings): the alert
// in effect that applies to this node with the highest priority above the warnings before it.
// Called once by start-up.
void InstallAlertWarningScan();

// Forgets every held alert, as in a process that received none: for tests. Takes cs_mapAlerts.
void ClearHeldAlertsForTesting();

#endif // ZORVANE_P2P_ALERT_STORE_H
