// The process-messages slot of the node signals: the intake of a peer's received messages, one
// per call, with the framing checks every message passes before its command is handled.
#ifndef ZORVANE_P2P_PROCESS_MESSAGES_H
#define ZORVANE_P2P_PROCESS_MESSAGES_H

#include "net/net_message.h"
#include "net/node.h"
#include "serialize/uint256.h"

#include <atomic>

class CConnman;

// First gives back what the node holds beyond its share of all peers' requests (TrimAskForToShare,
// a bounded part a turn). Then serves the node's pending data requests (ProcessGetData); while
// some are left, no message is taken. A node with a pending "inv" gets its next slice
// (ContinueInvMessage; none while its sending is paused) and no message in that turn. Then takes
// the first message of the node's process queue (none while its sending is paused or it is marked
// for disconnection), and hands it to ProcessMessage unless its framing is wrong: foreign start
// bytes drop the peer; a bad header or checksum skips the message. A payload that does not read is
// answered with a malformed reject, without penalty; every other exception of a handler is
// reported. A refused message is logged, and the memory of a handled one is counted toward the
// next release of freed memory (CConnman::NoteFreedMessageMemory). True when more messages, data
// requests or announcements wait for the node. interruptMsgProc asks it to stop (false then).
// Message-handler thread.
bool ProcessMessages(CNode* pfrom, CConnman& connman, std::atomic<bool>& interruptMsgProc);

// Whether the double SHA-256 of the message's payload begins with the header's checksum; hash
// receives the digest. The payload must be complete.
bool PayloadChecksumMatches(const CNetMessage& msg, uint256& hash);

#endif // ZORVANE_P2P_PROCESS_MESSAGES_H
