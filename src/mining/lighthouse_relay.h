// Passing the held upgrade notice on to the peers.
#ifndef ZORVANE_MINING_LIGHTHOUSE_RELAY_H
#define ZORVANE_MINING_LIGHTHOUSE_RELAY_H

class CConnman;

// Sends the held notice as "lhnotice" to every fully connected peer, the one it came from
// included; nothing when none is held. Copies the notice under cs_lighthouse, then sends over a
// copy of the node list holding a reference on each node (cs_vNodes only while copying; never
// both locks).
void RelayLighthouseNotice(CConnman& connman);

#endif // ZORVANE_MINING_LIGHTHOUSE_RELAY_H
