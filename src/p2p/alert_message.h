// The "alert" message: a network alert a peer passes on.
#ifndef ZORVANE_P2P_ALERT_MESSAGE_H
#define ZORVANE_P2P_ALERT_MESSAGE_H

#include "serialize/streams.h"

class CConnman;
class CNode;

// Reads the alert; one the peer sent before is ignored. Otherwise it goes through ProcessAlert with
// the network's alert key (notifying on a thread of its own): accepted, it is relayed to every
// fully connected peer; refused, the sender gets 10 points. Always true. Takes cs_mapAlerts, then
// cs_vNodes, and cs_main for the penalty.
bool ProcessAlertMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman);

#endif // ZORVANE_P2P_ALERT_MESSAGE_H
