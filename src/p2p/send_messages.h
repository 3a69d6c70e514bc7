// The send-messages slot of the node signals: once per pass of the message handler, everything the
// node originates towards a peer: keep-alive pings, address gossip, the ban of a misbehaving peer,
// rejects of its bad blocks, header synchronisation, the wallet's rebroadcast hook, block
// announcements, the transaction trickle, and the block and inventory requests with the timeouts
// that drop peers holding up the download. Nothing waits on the network: every message goes to
// the connection manager's send queue.
#ifndef ZORVANE_P2P_SEND_MESSAGES_H
#define ZORVANE_P2P_SEND_MESSAGES_H

#include "net/node.h"

#include <atomic>

class CChainParams;
class CConnman;

// Runs one send cycle for the peer with the selected network's parameters. Nothing happens before
// the peer's handshake is done or once it is marked for disconnection. The ping goes out without
// cs_main; everything else needs it and is left to a later pass when cs_main is busy (it is only
// tried, never waited for): then the result is false, so that the handler's next pass comes soon. interruptMsgProc is not consulted. Message-handler
// thread, with the node's send lock held (by try-lock) and a reference on the node; the peer must
// have a state, and the chain an active tip.
bool SendMessages(CNode* pto, CConnman& connman, std::atomic<bool>& interruptMsgProc);

// The same cycle with the parameters given, which tests vary; SendMessages passes Params().
bool RunSendCycle(CNode* pto, CConnman& connman, const CChainParams& chainparams);

#endif // ZORVANE_P2P_SEND_MESSAGES_H
