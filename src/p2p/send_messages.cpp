/*
 * Runs one round of outgoing work for a peer: the ping first, then under cs_main addresses,
 * penalties, header sync, announcements, inventory, and last timeouts and data requests.
 * SendMessages is the signal slot and only supplies the chain parameters to RunSendCycle.
 */
#include "p2p/send_messages.h"

#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/initial_download.h"
#include "chain/validation_interface.h"
#include "chainparams/chainparams.h"
#include "net/connman.h"
#include "p2p/address_gossip.h"
#include "p2p/block_announcements.h"
#include "p2p/block_requests.h"
#include "p2p/header_sync.h"
#include "p2p/inventory_trickle.h"
#include "p2p/keepalive_ping.h"
#include "p2p/node_state.h"
#include "p2p/peer_clock.h"
#include "p2p/peer_penalties.h"
#include "p2p/validation_listener.h"

#include <cassert>

bool SendMessages(CNode* pto, CConnman& connman, std::atomic<bool>&)
{
    return RunSendCycle(pto, connman, Params());
}

bool RunSendCycle(CNode* pto, CConnman& connman, const CChainParams& chainparams)
{
    if (!pto->fHandshakeDone || pto->fDisconnectRequested) return true;
    const Consensus::Params& consensus = chainparams.GetConsensus();

    // Comes before the lock, so pings still go out while another thread holds cs_main.
    SendPingIfDue(pto, connman, GetPeerTimeMicros());

    TRY_LOCK(cs_main, lockMain);
    // Gives up this round rather than wait for cs_main; the steps below are left to a later call.
    if (!lockMain.OwnsLock()) return false;
    int64_t nNowMicros = GetPeerTimeMicros();
    const bool fInitialDownload = IsInitialBlockDownload();

    if (!fInitialDownload) AdvertiseOwnAddressIfDue(pto, nNowMicros);
    FlushAddressesIfDue(pto, connman, nNowMicros);

    CNodeState* state = GetNodeState(pto->nId);
    assert(state != nullptr);
    ActOnPendingBan(pto, *state, connman);
    SendBlockRejects(pto, *state, connman);

    // With no best header known yet, the active tip serves as the starting point.
    if (pindexBestHeader == nullptr) pindexBestHeader = chainActive.Tip();
    // Decided once, so that header sync and the data requests below use the same answer.
    const bool fFetch = IsFetchCandidate(pto, *state);
    StartHeadersSyncIfDue(pto, *state, connman, consensus, fFetch, nNowMicros);
    SendDelayedHeaderRequests(pto, connman, chainparams);

    if (!fReindex && !fImporting && !fInitialDownload) {
        GetMainSignals().ResendWalletTransactions(nTimeLastTipUpdate, &connman);
    }

    AnnounceBlocks(pto, *state, connman);
    TrickleInventory(pto, connman, nNowMicros);

    // The work above takes time, so the clock is read again before the download timeouts are
    // judged.
    nNowMicros = GetPeerTimeMicros();
    CheckBlockDownloadTimeouts(pto, *state, consensus, nNowMicros);
    // A peer whose header sync has timed out gets no data requests this round.
    if (HeadersSyncTimedOut(pto, *state, nNowMicros)) return true;
    SendDataRequests(pto, *state, connman, consensus, fFetch, fInitialDownload, nNowMicros);
    return true;
}
