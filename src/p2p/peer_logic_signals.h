// Attaching the peer logic to the connection manager's node signals: start-up connects its four
// handlers once, after registering the validation listener; shutdown disconnects them.
#ifndef ZORVANE_P2P_PEER_LOGIC_SIGNALS_H
#define ZORVANE_P2P_PEER_LOGIC_SIGNALS_H

struct CNodeSignals;

// ProcessMessages, SendMessages, InitializeNode and FinalizeNode, each behind the slots already
// connected to its signal. Connecting twice makes each handler run twice.
void ConnectNodeSignals(CNodeSignals& nodeSignals);
// Disconnects the same four handlers; others stay.
void DisconnectNodeSignals(CNodeSignals& nodeSignals);

#endif // ZORVANE_P2P_PEER_LOGIC_SIGNALS_H
