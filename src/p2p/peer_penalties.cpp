/*
 * Turns penalties noted earlier in a peer's state into action: a pending ban becomes a disconnect
 * request and a ban entry, and noted block rejects become messages. Each function clears what it
 * has handled, so the next send cycle does not repeat it.
 */
#include "p2p/peer_penalties.h"

#include "net/ban_entry.h"
#include "net/connman.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "p2p/node_state.h"
#include "p2p/reject_message.h"
#include "util/log.h"

void ActOnPendingBan(CNode* pto, CNodeState& state, CConnman& connman)
{
    if (!state.fBanPending) return;
    if (pto->fWhitelistedPeer) {
        LogPrintf("Warning: not punishing whitelisted peer %s!\n", pto->peerAddr.ToString());
    } else {
        // Set before the address is examined: a local peer escapes the ban but is still
        // disconnected.
        pto->fDisconnectRequested = true;
        if (pto->peerAddr.IsLocal()) {
            LogPrintf("Warning: not banning local peer %s!\n", pto->peerAddr.ToString());
        } else {
            connman.BanList().Ban(pto->peerAddr, BanReasonNodeMisbehaving);
        }
    }
    // Cleared for whitelisted peers too, or the warning would be logged again every cycle.
    state.fBanPending = false;
}

void SendBlockRejects(CNode* pto, CNodeState& state, CConnman& connman)
{
    for (const CBlockRejectNote& reject : state.vBlockRejects) {
        PushRejectMessage(connman, pto, 0, NetCommand::BLOCK, reject.nRejectCode, reject.strRejectReason,
                          reject.hashBlock);
    }
    state.vBlockRejects.clear();
}
