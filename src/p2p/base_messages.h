// The dispatch of the base commands that move addresses, inventory, transactions, requests,
// pings, filters and rejects to their handlers, in the order the message dispatcher tests them.
#ifndef ZORVANE_P2P_BASE_MESSAGES_H
#define ZORVANE_P2P_BASE_MESSAGES_H

#include "serialize/streams.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

class CConnman;
class CNode;

// The handler's result when strCommand is one of "addr", "sendheaders", "inv", "getdata",
// "notfound", "getblocks", "getheaders", "tx", "nxtx", "sx", "getaddr", "mempool", "ping", "pong",
// "filterload", "filteradd", "filterclear" and "reject"; nothing for any other command. For a peer
// past "version", on the message-handler thread; a payload that does not read throws the stream's
// failure to the caller.
std::optional<bool> ProcessBaseMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv,
                                       int64_t nTimeReceived, CConnman& connman,
                                       const std::atomic<bool>& interruptMsgProc);

#endif // ZORVANE_P2P_BASE_MESSAGES_H
