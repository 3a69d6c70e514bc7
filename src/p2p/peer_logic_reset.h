// The test-only reset of the peer logic's process-wide state.
#ifndef ZORVANE_P2P_PEER_LOGIC_RESET_H
#define ZORVANE_P2P_PEER_LOGIC_RESET_H

// Forgets every peer state, block in flight, orphan, block source, remembered reject and request
// schedule, and zeroes the counters, as in a process that has seen no peer. For tests, between
// cases; no peer may be connected. Takes cs_main.
void ResetPeerLogicState();

#endif // ZORVANE_P2P_PEER_LOGIC_RESET_H
