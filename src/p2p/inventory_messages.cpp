#include "p2p/inventory_messages.h"

#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/initial_download.h"
#include "chain/validation_interface.h"
#include "chainparams/chainparams.h"
#include "mempool/txmempool.h"
#include "net/ask_for.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "p2p/already_have.h"
#include "p2p/block_download.h"
#include "p2p/chain_messages.h"
#include "p2p/mempool_answer.h"
#include "p2p/message_limits.h"
#include "p2p/node_state.h"
#include "p2p/peer_clock.h"
#include "p2p/serve_data.h"
#include "p2p/version_message.h"
#include "util/adjusted_time.h"
#include "util/arguments.h"
#include "util/log.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace {

bool RefuseOversizedInventory(CNode* pfrom, const char* command, size_t nSize)
{
    LOCK(cs_main);
    Misbehaving(pfrom->nId, 20);
    return error("message %s size() = %u", command, nSize);
}

int BestHeaderHeight() { return pindexBestHeader ? pindexBestHeader->nHeight : -1; }

// Where the network delays header requests (a test network whose blocks may be far apart), a
// best header older than the delay means we are still far behind: the request waits for the send
// cycle.
bool MustDelayHeaderRequest()
{
    const int64_t nDelay = Params().DelayGetHeadersTime();
    return nDelay != 0 && pindexBestHeader != nullptr &&
           pindexBestHeader->GetBlockTime() < GetNetworkAdjustedTime() - nDelay;
}

// Requires cs_main.
void HandleBlockAnnouncement(CNode* pfrom, const CInv& inv, bool fAlreadyHave, CConnman& connman,
                             std::vector<CInv>& vToFetch)
{
    NoteBlockAvailability(pfrom->nId, inv.hash);
    if (fAlreadyHave || fImporting || fReindex || mapBlocksInFlight.count(inv.hash)) return;

    if (MustDelayHeaderRequest()) {
        if (LogCategoryEnabled("net")) {
            LogPrint("net", "delaying getheaders (%d) %s to peer=%d\n", BestHeaderHeight(), inv.hash.ToString(),
                     pfrom->nId);
        }
        pfrom->QueueBlockAnnouncement(inv.hash);
        return;
    }
    // The headers first, so that the block can be checked against its header when it comes.
    connman.SendMsg(pfrom, 0, 0, NetCommand::GETHEADERS, chainActive.GetLocator(pindexBestHeader), inv.hash);
    const CNodeState* nodestate = GetNodeState(pfrom->nId);
    assert(nodestate != nullptr);
    if (CanFetchDirectly(Params().GetConsensus()) && nodestate->nInFlight < MAX_BLOCKS_IN_FLIGHT_PER_PEER) {
        vToFetch.push_back(inv);
        MarkBlockInFlight(pfrom->nId, inv.hash, nullptr);
    }
    if (LogCategoryEnabled("net")) {
        LogPrint("net", "getheaders (%d) %s to peer=%d\n", BestHeaderHeight(), inv.hash.ToString(), pfrom->nId);
    }
}

// The peer's "mempool" record is read before the walk and written back after it; cs_main is
// held for neither the walk nor the answer. False when the peer has no state.
bool CopyMempoolAnswerState(NodeId nodeid, CMempoolAnswerState& answer)
{
    LOCK(cs_main);
    const CNodeState* state = GetNodeState(nodeid);
    if (state == nullptr) return false;
    answer = state->mempoolAnswer;
    return true;
}

void StoreMempoolAnswerState(NodeId nodeid, const CMempoolAnswerState& answer)
{
    LOCK(cs_main);
    CNodeState* state = GetNodeState(nodeid);
    if (state != nullptr) state->mempoolAnswer = answer;
}

// Requires cs_main. One entry of a known type that the peer's full request map does not drop.
void HandleAnnouncement(CNode* pfrom, const CInv& inv, bool fBlocksOnly, bool fLogNet, int64_t nNowMicros,
                        CConnman& connman, std::vector<CInv>& vToFetch)
{
    pfrom->MarkInventoryKnown(inv);
    const bool fAlreadyHave = AlreadyHaveInventory(inv);
    if (fLogNet) {
        LogPrint("net", "got inv: %s  %s peer=%d\n", inv.ToString(), fAlreadyHave ? "have" : "new", pfrom->nId);
    }

    if (inv.type == MSG_BLOCK) {
        HandleBlockAnnouncement(pfrom, inv, fAlreadyHave, connman, vToFetch);
    } else if (fBlocksOnly) {
        if (fLogNet) {
            LogPrint("net", "transaction (%s) inv sent in violation of protocol peer=%d\n", inv.hash.ToString(),
                     pfrom->nId);
        }
    } else if (!fAlreadyHave && !fImporting && !fReindex && !IsInitialBlockDownload()) {
        pfrom->AskFor(inv, nNowMicros);
    }
    GetMainSignals().Inventory(inv.hash);
}

// After a slice: what is left counts toward the peer's receive pause as the queued messages do;
// once nothing is, the message's dropped entries are noted and its memory goes.
void EndInvSlice(CNode* pfrom, CConnman& connman)
{
    PendingAnnouncements& pending = pfrom->pendingInv;
    const uint64_t nCapacity = pending.vInv.capacity() * sizeof(CInv);
    const uint64_t nHeld = pending.empty() ? 0 : nCapacity;
    if (nHeld != pending.nHeldUsage) {
        pfrom->SetHeldMessageUsage(nHeld, connman.GetReceiveFloodSize());
        if (nHeld == 0) connman.NoteFreedMessageMemory(nCapacity);
        pending.nHeldUsage = nHeld;
    }
    if (!pending.empty()) return;
    if (pending.nDropped != 0) NoteDroppedAnnouncements(*pfrom, pending.nDropped);
    pending = PendingAnnouncements{};
}

} // namespace

bool AcceptsTransactionsFrom(const CNode* pfrom)
{
    return fWantTxRelay || (pfrom->fWhitelistedPeer && GetArgBool("-whitelistrelay", DEFAULT_WHITELISTRELAY));
}

bool ProcessInvMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman, const std::atomic<bool>& interruptMsgProc)
{
    std::vector<CInv> vInv;
    vRecv >> vInv;
    if (vInv.size() > MAX_INV_ITEMS) return RefuseOversizedInventory(pfrom, NetCommand::INV, vInv.size());

    // The message handler takes no further message of the peer before these are done; should an
    // "inv" come meanwhile all the same, its entries wait behind them.
    PendingAnnouncements& pending = pfrom->pendingInv;
    if (pending.empty()) {
        pending.vInv = std::move(vInv);
        pending.nNext = 0;
    } else {
        pending.vInv.insert(pending.vInv.end(), vInv.begin(), vInv.end());
    }
    ContinueInvMessage(pfrom, connman, interruptMsgProc);
    return true;
}

void ContinueInvMessage(CNode* pfrom, CConnman& connman, const std::atomic<bool>& interruptMsgProc)
{
    PendingAnnouncements& pending = pfrom->pendingInv;
    const bool fBlocksOnly = !AcceptsTransactionsFrom(pfrom);
    // Per item, the log's text would cost more than the rest of the walk.
    const bool fLogNet = LogCategoryEnabled("net");
    const int64_t nNowMicros = GetPeerTimeMicros();
    // Once the peer's request map is full, the rest of its announcements could only be dropped:
    // they are, without the work of an announcement, and counted once for the message.
    bool fRequestsFull = false;
    size_t nHandled = 0;
    std::vector<CInv> vToFetch;
    {
        LOCK(cs_main);
        for (; !pending.empty() && nHandled < MAX_INVENTORY_PER_TURN && !interruptMsgProc; ++pending.nNext) {
            const CInv& inv = pending.vInv[pending.nNext];
            if (!inv.IsKnownType()) {
                if (fLogNet) {
                    LogPrint("net", "got inv of unknown type %d: %s peer=%d\n", inv.type, inv.hash.ToString(),
                             pfrom->nId);
                    ++nHandled;
                }
                continue;
            }
            if (inv.type != MSG_BLOCK) {
                fRequestsFull = fRequestsFull || pfrom->IsAskForFull();
                if (fRequestsFull) {
                    ++pending.nDropped;
                    continue;
                }
            }
            ++nHandled;
            HandleAnnouncement(pfrom, inv, fBlocksOnly, fLogNet, nNowMicros, connman, vToFetch);
        }
    }
    if (interruptMsgProc) {
        // Shutting down: the rest, the fetch list too, is dropped.
        pending.nNext = pending.vInv.size();
    } else if (!vToFetch.empty()) {
        connman.SendMsg(pfrom, 0, 0, NetCommand::GETDATA, vToFetch);
    }
    EndInvSlice(pfrom, connman);
}

bool ProcessGetDataMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman,
                           const std::atomic<bool>& interruptMsgProc)
{
    std::vector<CInv> vInv;
    vRecv >> vInv;
    if (vInv.size() > MAX_INV_ITEMS) return RefuseOversizedInventory(pfrom, NetCommand::GETDATA, vInv.size());

    if (fDebug || vInv.size() != 1) {
        LogPrint("net", "received getdata (%u invsz) peer=%d\n", vInv.size(), pfrom->nId);
    }
    if (((fDebug && !vInv.empty()) || vInv.size() == 1) && LogCategoryEnabled("net")) {
        LogPrint("net", "received getdata for: %s peer=%d\n", vInv[0].ToString(), pfrom->nId);
    }
    pfrom->vGetDataQueue.insert(pfrom->vGetDataQueue.end(), vInv.begin(), vInv.end());
    ProcessGetData(pfrom, Params().GetConsensus(), connman, interruptMsgProc);
    return true;
}

bool ProcessNotFoundMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    std::vector<CInv> vInv;
    vRecv >> vInv;
    // Our "getdata" never holds more; a larger answer is no answer to it.
    if (vInv.size() > MAX_INV_ITEMS) {
        LogPrint("net", "notfound of %u items ignored peer=%d\n", vInv.size(), pfrom->nId);
        return true;
    }
    const int64_t nNowMicros = GetPeerTimeMicros();
    for (const CInv& inv : vInv) {
        // Blocks are not requested through the announcement schedule.
        if (inv.type == MSG_BLOCK || inv.type == MSG_FILTERED_BLOCK) continue;
        ReleaseAskFor(pfrom, inv.hash, connman, nNowMicros);
    }
    return true;
}

bool ProcessMempoolMessage(CNode* pfrom, CConnman& connman)
{
    if (connman.IsUploadTargetReached(false) && !pfrom->fWhitelistedPeer) {
        LogPrint("net", "mempool request with bandwidth limit reached, disconnect peer=%d\n", pfrom->nId);
        pfrom->fDisconnectRequested = true;
        return true;
    }

    CMempoolAnswerState answer;
    if (!CopyMempoolAnswerState(pfrom->nId, answer)) return true;
    uint64_t nFilterChanges = 0;
    {
        LOCK(pfrom->cs_filter);
        nFilterChanges = pfrom->nFilterChanges;
    }
    StartMempoolAnswer(answer, nFilterChanges, GetPeerTimeMicros());

    // A copy of the hashes under the pool's own lock: the chain lock is not needed, and each lock
    // below is held for its own step only, none while the answer is sent.
    std::vector<uint256> vtxid;
    mempool.QueryHashesSince(answer.mark, vtxid);
    StoreMempoolAnswerState(pfrom->nId, answer);
    {
        // What the peer knows, announced by either side (a "mempool" answered before included),
        // is not announced again.
        LOCK(pfrom->cs_inventory);
        vtxid.erase(std::remove_if(vtxid.begin(), vtxid.end(),
                                   [pfrom](const uint256& hash) { return pfrom->knownInvFilter.Contains(hash); }),
                    vtxid.end());
    }
    std::vector<CInv> vInv;
    {
        LOCK(pfrom->cs_filter);
        const bool fMatchesAll = pfrom->pBloomFilter->MatchesEverything();
        for (const uint256& hash : vtxid) {
            if (!fMatchesAll) {
                CTransaction tx;
                // Gone since the hashes were taken.
                if (!mempool.LookupTransaction(hash, tx)) continue;
                if (!pfrom->pBloomFilter->IsRelevantAndUpdate(tx)) continue;
            }
            vInv.emplace_back(MSG_TX, hash);
        }
    }
    {
        LOCK(pfrom->cs_inventory);
        for (const CInv& inv : vInv) pfrom->knownInvFilter.Insert(inv.hash);
    }
    for (size_t nStart = 0; nStart < vInv.size(); nStart += MAX_INV_ITEMS) {
        const size_t nEnd = std::min(vInv.size(), nStart + MAX_INV_ITEMS);
        connman.SendMsg(pfrom, 0, 0, NetCommand::INV, std::vector<CInv>(vInv.begin() + nStart, vInv.begin() + nEnd));
    }
    return true;
}
