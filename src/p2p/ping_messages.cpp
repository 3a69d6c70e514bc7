/*
 * Answers pings and settles pongs against the nonce and start time stored in the node. A nonzero
 * nPingNonce means that a ping is outstanding; ProcessPongMessage sets it back to 0 once the ping
 * has ended, whether or not a round trip was recorded.
 */
#include "p2p/ping_messages.h"

#include "net/connman.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "util/log.h"

#include <algorithm>
#include <string>

bool ProcessPingMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    if (pfrom->nPeerVersion > PING_NONCE_VERSION) {
        uint64_t nonce = 0;
        vRecv >> nonce;
        connman.SendMsg(pfrom, 0, 0, NetCommand::PONG, nonce);
    }
    return true;
}

bool ProcessPongMessage(CNode* pfrom, CDataStream& vRecv, int64_t nTimeReceived)
{
    const size_t nAvail = vRecv.size();
    uint64_t nonce = 0;
    bool fPingFinished = false;
    std::string strProblem;

    if (nAvail >= sizeof(nonce)) {
        vRecv >> nonce;
        const uint64_t nExpected = pfrom->nPingNonce;
        // Tested before the match, since 0 stands for no ping: a pong carrying 0 would otherwise
        // equal it and be timed from an old start.
        if (nExpected == 0) {
            strProblem = "Unsolicited pong without ping";
        } else if (nonce == nExpected) {
            fPingFinished = true;
            const int64_t nElapsed = nTimeReceived - pfrom->nPingStartMicros;
            // A ping started at 1,000,000 and answered at 1,045,000 records 45,000, and lowers the
            // minimum only if that was larger.
            if (nElapsed > 0) {
                pfrom->nPingMicros = nElapsed;
                pfrom->nMinPingMicros = std::min<int64_t>(pfrom->nMinPingMicros, nElapsed);
            } else {
                // The clock went backwards, or the pong came in the same microsecond.
                strProblem = "Timing mishap";
            }
        } else if (nonce == 0) {
            // A peer that cannot answer our nonce sends 0 to end the ping anyway.
            fPingFinished = true;
            strProblem = "Nonce zero";
        } else {
            // fPingFinished stays false, so the outstanding ping can still be ended by its own
            // pong.
            strProblem = "Nonce mismatch";
        }
    } else {
        fPingFinished = true;
        strProblem = "Short payload";
    }

    if (!strProblem.empty()) {
        LogPrint("net", "pong peer=%d: %s, %x expected, %x received, %u bytes\n", pfrom->nId, strProblem,
                 pfrom->nPingNonce.load(), nonce, nAvail);
    }
    // Reset only after the log line above, which prints the expected nonce.
    if (fPingFinished) pfrom->nPingNonce = 0;
    return true;
}
