#include "p2p/serve_data.h"

#include "chain/abort_node.h"
#include "chain/block_read.h"
#include "chain/chainstate_globals.h"
#include "chain/pow.h"
#include "chain/validation_interface.h"
#include "mempool/txmempool.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "net/relay_map.h"
#include "net/relay_payload_sources.h"
#include "p2p/inventory_payloads.h"
#include "p2p/merkle_block.h"
#include "p2p/message_limits.h"
#include "p2p/swiftlock_hooks.h"
#include "primitives/block.h"
#include "serialize/version.h"
#include "util/log.h"

#include <cstddef>
#include <string>
#include <vector>

namespace {

// Room reserved in each payload stream of a non-block item.
constexpr size_t PAYLOAD_RESERVE = 1000;

CDataStream NewPayload()
{
    CDataStream payload(SER_NETWORK, PROTOCOL_VERSION);
    payload.reserve(PAYLOAD_RESERVE);
    return payload;
}

// A block off the active chain is served only while it is valid and recent: a peer must not learn
// from us which stale forks we once saw.
bool MayServeSideBlock(const CBlockIndex& block, const Consensus::Params& consensusParams)
{
    return block.IsValid(BLOCK_VALID_SCRIPTS) && pindexBestHeader != nullptr &&
           pindexBestHeader->GetBlockTime() - block.GetBlockTime() < MAX_SIDE_BLOCK_AGE &&
           GetBlockProofEquivalentTime(*pindexBestHeader, block, *pindexBestHeader, consensusParams) <
               MAX_SIDE_BLOCK_AGE;
}

bool IsHistoricalRequest(const CInv& inv, const CBlockIndex& block)
{
    return (pindexBestHeader != nullptr && pindexBestHeader->GetBlockTime() - block.GetBlockTime() > HISTORICAL_BLOCK_AGE) ||
           inv.type == MSG_FILTERED_BLOCK;
}

// "merkleblock" against the peer's filter (which matching may update), then each matched
// transaction as "tx". The filter's lock is not held while sending.
void SendFilteredBlock(CNode* pfrom, const CBlock& block, CConnman& connman)
{
    CMerkleBlock merkleBlock;
    std::vector<const CTransaction*> vMatched;
    {
        LOCK(pfrom->cs_filter);
        if (!pfrom->pBloomFilter) return;
        merkleBlock = CMerkleBlock(block, *pfrom->pBloomFilter);
    }
    for (const auto& match : merkleBlock.vMatchedTxn) vMatched.push_back(&block.vtx[match.first]);
    connman.SendMsg(pfrom, 0, 0, NetCommand::MERKLEBLOCK, merkleBlock);
    for (const CTransaction* ptx : vMatched) connman.SendMsg(pfrom, 0, 0, NetCommand::TX, *ptx);
}

// Requires cs_main.
void ServeBlockItem(CNode* pfrom, const CInv& inv, const Consensus::Params& consensusParams, CConnman& connman)
{
    const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, inv.hash);
    if (pindex == nullptr) return;

    if (!chainActive.Contains(pindex) && !MayServeSideBlock(*pindex, consensusParams)) {
        LogPrintf("%s: ignoring request from peer=%i for old block that isn't in the main chain\n", "ProcessGetData",
                  pfrom->nId);
        return;
    }
    // Past the target, the bandwidth left is kept for new blocks.
    if (connman.IsUploadTargetReached(true) && IsHistoricalRequest(inv, *pindex) && !pfrom->fWhitelistedPeer) {
        LogPrint("net", "historical block serving limit reached, disconnect peer=%d\n", pfrom->nId);
        pfrom->fDisconnectRequested = true;
        return;
    }
    // Pruned, or never stored.
    if (!(pindex->nStatus & BLOCK_HAVE_DATA)) return;

    CBlock block;
    if (!ReadBlockFromDisk(block, pindex, consensusParams)) {
        // The index says the block is stored: the block files are damaged.
        AbortNode("cannot load block from disk");
        return;
    }
    if (inv.type == MSG_BLOCK) {
        connman.SendMsg(pfrom, 0, 0, NetCommand::BLOCK, block);
    } else {
        SendFilteredBlock(pfrom, block, connman);
    }

    if (inv.hash == pfrom->hashContinueAfter) {
        // The last block of a "getblocks" answer: point the peer at our tip for its next request.
        const std::vector<CInv> vInv{CInv(MSG_BLOCK, chainActive.Tip()->GetBlockHash())};
        connman.SendMsg(pfrom, 0, 0, NetCommand::INV, vInv);
        pfrom->hashContinueAfter.SetNull();
    }
}

bool SendPayload(CNode* pfrom, const char* command, const CDataStream& payload, CConnman& connman)
{
    connman.SendMsg(pfrom, 0, 0, command, payload);
    return true;
}

// The stores of the item's type; true when the item was sent.
bool ServeFromStores(CNode* pfrom, const CInv& inv, CConnman& connman)
{
    const std::shared_ptr<CInventoryPayloads> payloads = GetInventoryPayloads();
    CDataStream payload = NewPayload();
    switch (inv.type) {
    case MSG_TX: {
        CTransaction tx;
        if (!mempool.LookupTransaction(inv.hash, tx)) return false;
        payload << tx;
        return SendPayload(pfrom, NetCommand::TX, payload, connman);
    }
    case MSG_TXLOCK_REQUEST:
        return FindTxLockRequest(inv.hash, &payload) && SendPayload(pfrom, NetCommand::SX, payload, connman);
    case MSG_TXLOCK_VOTE:
        return GetSwiftLockHooks()->CopyLockVote(inv.hash, payload) &&
               SendPayload(pfrom, NetCommand::TXLVOTE, payload, connman);
    case MSG_SPORK:
        return payloads->CopySporkMessage(inv.hash, payload) && SendPayload(pfrom, NetCommand::SPORK, payload, connman);
    case MSG_MASTERNODE_PAYMENT_VOTE:
        return payloads->CopySignedPaymentVote(inv.hash, payload) &&
               SendPayload(pfrom, NetCommand::MNW, payload, connman);
    case MSG_MASTERNODE_PAYMENT_BLOCK: {
        const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, inv.hash);
        std::vector<CDataStream> votes;
        if (pindex == nullptr || !payloads->CopyPaymentBlockVotes(pindex->nHeight, votes)) return false;
        for (const CDataStream& vote : votes) SendPayload(pfrom, NetCommand::MNW, vote, connman);
        return true;
    }
    case MSG_MASTERNODE_ANNOUNCE:
        return payloads->CopySeenAnnouncement(inv.hash, payload) && SendPayload(pfrom, NetCommand::MNB, payload, connman);
    case MSG_MASTERNODE_PING:
        return payloads->CopySeenPing(inv.hash, payload) && SendPayload(pfrom, NetCommand::MNP, payload, connman);
    case MSG_NXTX:
        return FindMixingBroadcast(inv.hash, &payload) && SendPayload(pfrom, NetCommand::NXTX, payload, connman);
    case MSG_GOVERNANCE_OBJECT: {
        LogPrint("net", "ProcessGetData -- MSG_GOVERNANCE_OBJECT: inv = %s\n", inv.ToString());
        const bool fTopush = payloads->KnowsObjectHash(inv.hash) && payloads->SerializeObjectByHash(inv.hash, payload);
        LogPrint("net", "ProcessGetData -- MSG_GOVERNANCE_OBJECT: topush = %d, inv = %s\n", fTopush ? 1 : 0,
                 inv.ToString());
        return fTopush && SendPayload(pfrom, NetCommand::GOVOBJ, payload, connman);
    }
    case MSG_GOVERNANCE_OBJECT_VOTE:
        if (!payloads->KnowsVoteHash(inv.hash) || !payloads->SerializeVoteByHash(inv.hash, payload)) return false;
        LogPrint("net", "ProcessGetData -- pushing: inv = %s\n", inv.ToString());
        return SendPayload(pfrom, NetCommand::GOVOBJVOTE, payload, connman);
    case MSG_MASTERNODE_VERIFY:
        return payloads->CopySeenVerification(inv.hash, payload) && SendPayload(pfrom, NetCommand::MNV, payload, connman);
    default:
        // The types no layer uses any more are never held.
        return false;
    }
}

// Requires cs_main. True when the item was sent.
bool ServeOtherItem(CNode* pfrom, const CInv& inv, CConnman& connman)
{
    // What we announced is served as we announced it, even when it has left the pool since.
    CDataStream relayed(SER_NETWORK, PROTOCOL_VERSION);
    if (GetRelayMap().Find(inv, relayed)) return SendPayload(pfrom, inv.GetCommand(), relayed, connman);
    return ServeFromStores(pfrom, inv, connman);
}

} // namespace

void ProcessGetData(CNode* pfrom, const Consensus::Params& consensusParams, CConnman& connman,
                    const std::atomic<bool>& interruptMsgProc)
{
    std::deque<CInv>& queue = pfrom->vGetDataQueue;
    std::vector<CInv> vNotFound;

    LOCK(cs_main);
    auto it = queue.begin();
    while (it != queue.end() && !pfrom->fSendPaused && size_t(it - queue.begin()) < MAX_INVENTORY_PER_TURN) {
        const CInv inv = *it;
        LogPrint("net", "ProcessGetData -- inv = %s\n", inv.ToString());
        if (interruptMsgProc) return;
        ++it;

        const bool fBlockItem = inv.type == MSG_BLOCK || inv.type == MSG_FILTERED_BLOCK;
        if (fBlockItem) {
            ServeBlockItem(pfrom, inv, consensusParams, connman);
        } else if (inv.IsKnownType() && !ServeOtherItem(pfrom, inv, connman)) {
            vNotFound.push_back(inv);
        }
        GetMainSignals().Inventory(inv.hash);
        // One block per call keeps the peer from making us read block after block at once.
        if (fBlockItem) break;
    }
    queue.erase(queue.begin(), it);

    if (!vNotFound.empty()) connman.SendMsg(pfrom, 0, 0, NetCommand::NOTFOUND, vNotFound);
}
