// Passing the held upgrade notice on to the peers.
#ifndef ZORVANE_MINING_LIGHTHOUSE_RELAY_H
#define ZORVANE_MINING_LIGHTHOUSE_RELAY_H

class CConnman;

// Sends the held notice as "lhnotice" to every fully connected peer, the one it came from
// included; nothing when none is held. Copies the notice under cs_lighthouse, then takes cs_vNodes
// (never both).
void RelayLighthouseNotice(CConnman& connman);

#endif // ZORVANE_MINING_LIGHTHOUSE_RELAY_H
