// The send-messages slot of the node signals: what the node originates towards a peer.
#ifndef ZORVANE_P2P_SEND_MESSAGES_H
#define ZORVANE_P2P_SEND_MESSAGES_H

#include "net/node.h"

#include <atomic>

class CConnman;

// Queues what the node has for the peer; true unless the peer was found unusable.
// interruptMsgProc asks it to stop. Message-handler thread, with the node's cs_vSend held. The
// send cycle is not part of this build yet: nothing is queued.
bool SendMessages(CNode* pto, CConnman& connman, std::atomic<bool>& interruptMsgProc);

#endif // ZORVANE_P2P_SEND_MESSAGES_H
