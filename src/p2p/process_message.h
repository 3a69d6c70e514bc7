// One received message of a peer, by its command: the rules that hold for every command (the drop
// test, the bloom guard, "version" first), then the handler of the command.
#ifndef ZORVANE_P2P_PROCESS_MESSAGE_H
#define ZORVANE_P2P_PROCESS_MESSAGE_H

#include "serialize/streams.h"

#include <atomic>
#include <cstdint>
#include <string>

class CConnman;
class CNode;

// Default of "-enforcenodebloom": a peer older than SENDHEADERS_VERSION may still send bloom
// commands to a node without bloom service.
inline constexpr bool DEFAULT_ENFORCENODEBLOOM = false;

// Handles the message strCommand with payload vRecv, received at nTimeReceived (microseconds).
// False when the message was refused; penalties and disconnections are applied here. A payload
// that does not read throws the stream's std::ios_base::failure to the caller. Message-handler
// thread; takes cs_main for penalties and peer states.
bool ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, int64_t nTimeReceived,
                    CConnman& connman, std::atomic<bool>& interruptMsgProc);

#endif // ZORVANE_P2P_PROCESS_MESSAGE_H
