/*
 * Routes one message to its handler by comparing the command with each name in turn. It keeps no
 * state: the peer, the payload stream and the connection manager pass straight through, and the
 * handler's bool comes back unchanged. An unmatched command leaves the stream unread, so the
 * caller can still offer it elsewhere.
 */
#include "p2p/base_messages.h"

#include "net/net_commands.h"
#include "p2p/address_messages.h"
#include "p2p/filter_messages.h"
#include "p2p/inventory_messages.h"
#include "p2p/locator_messages.h"
#include "p2p/ping_messages.h"
#include "p2p/reject_received.h"
#include "p2p/tx_messages.h"

std::optional<bool> ProcessBaseMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv,
                                       int64_t nTimeReceived, CConnman& connman,
                                       const std::atomic<bool>& interruptMsgProc)
{
    if (strCommand == NetCommand::ADDR) return ProcessAddrMessage(pfrom, vRecv, connman, interruptMsgProc);
    if (strCommand == NetCommand::SENDHEADERS) return ProcessSendHeadersMessage(pfrom);
    if (strCommand == NetCommand::INV) return ProcessInvMessage(pfrom, vRecv, connman, interruptMsgProc);
    if (strCommand == NetCommand::GETDATA) return ProcessGetDataMessage(pfrom, vRecv, connman, interruptMsgProc);
    if (strCommand == NetCommand::NOTFOUND) return ProcessNotFoundMessage(pfrom, vRecv, connman);
    if (strCommand == NetCommand::GETBLOCKS) return ProcessGetBlocksMessage(pfrom, vRecv);
    if (strCommand == NetCommand::GETHEADERS) return ProcessGetHeadersMessage(pfrom, vRecv, connman);
    // One handler serves all three, so it is given the command to tell them apart.
    if (strCommand == NetCommand::TX || strCommand == NetCommand::NXTX || strCommand == NetCommand::SX) {
        return ProcessTransactionMessage(pfrom, strCommand, vRecv, connman);
    }
    if (strCommand == NetCommand::GETADDR) return ProcessGetAddrMessage(pfrom, connman);
    if (strCommand == NetCommand::MEMPOOL) return ProcessMempoolMessage(pfrom, connman);
    if (strCommand == NetCommand::PING) return ProcessPingMessage(pfrom, vRecv, connman);
    // Given the arrival time, since a clock read in the handler would also count the time the
    // message waited to be processed.
    if (strCommand == NetCommand::PONG) return ProcessPongMessage(pfrom, vRecv, nTimeReceived);
    if (strCommand == NetCommand::FILTERLOAD) return ProcessFilterLoadMessage(pfrom, vRecv);
    if (strCommand == NetCommand::FILTERADD) return ProcessFilterAddMessage(pfrom, vRecv);
    if (strCommand == NetCommand::FILTERCLEAR) return ProcessFilterClearMessage(pfrom);
    if (strCommand == NetCommand::REJECT) return ProcessRejectMessage(pfrom, vRecv);
    // Empty means that no handler ran, which a caller must tell apart from a present false, a
    // handler's own result.
    return std::nullopt;
}
