// The process-messages slot of the node signals: the handling of a peer's queued messages.
#ifndef ZORVANE_P2P_PROCESS_MESSAGES_H
#define ZORVANE_P2P_PROCESS_MESSAGES_H

#include "net/node.h"

#include <atomic>

class CConnman;

// Handles queued messages of the node; true when more work is pending for it. interruptMsgProc
// asks it to stop. Message-handler thread. The command handlers are not part of this build yet:
// no message is taken off the queue, so a talkative peer's receiving pauses at its flood size.
bool ProcessMessages(CNode* pfrom, CConnman& connman, std::atomic<bool>& interruptMsgProc);

#endif // ZORVANE_P2P_PROCESS_MESSAGES_H
