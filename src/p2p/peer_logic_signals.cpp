/*
 * Attaches four free functions to a set of node signals and detaches them again. Both lists must
 * name the same handlers: one missing from the second would stay connected and still be called
 * after the disconnect.
 */
#include "p2p/peer_logic_signals.h"

#include "net/node_signals.h"
#include "p2p/node_state.h"
#include "p2p/process_messages.h"
#include "p2p/send_messages.h"

void ConnectNodeSignals(CNodeSignals& nodeSignals)
{
    nodeSignals.ProcessMessages.connect(&ProcessMessages);
    nodeSignals.SendMessages.connect(&SendMessages);
    nodeSignals.InitializeNode.connect(&InitializeNode);
    nodeSignals.FinalizeNode.connect(&FinalizeNode);
}

void DisconnectNodeSignals(CNodeSignals& nodeSignals)
{
    // Slots are identified by function, so no connection object has to be kept.
    nodeSignals.ProcessMessages.disconnect(&ProcessMessages);
    nodeSignals.SendMessages.disconnect(&SendMessages);
    nodeSignals.InitializeNode.disconnect(&InitializeNode);
    nodeSignals.FinalizeNode.disconnect(&FinalizeNode);
}
