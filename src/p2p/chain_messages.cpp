#include "p2p/chain_messages.h"

#include "chain/block_map.h"
#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chain/initial_download.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "p2p/block_download.h"
#include "p2p/lighthouse_message.h"
#include "p2p/node_state.h"
#include "p2p/validation_listener.h"
#include "primitives/block.h"
#include "util/adjusted_time.h"
#include "util/log.h"
#include "util/time.h"
#include "validation/block_acceptance.h"

#include <cassert>
#include <memory>
#include <vector>

namespace {

// The headers of the message, each followed by a transaction count that is read and ignored.
// More than MAX_HEADERS_PER_MESSAGE are not read at all: false, the caller refuses the message.
bool ReadHeaders(CDataStream& vRecv, std::vector<CBlockHeader>& headers, uint64_t& nCount)
{
    nCount = ReadCompactSize(vRecv);
    // Tested before the resize, so a claimed count cannot force a large allocation: 2000 passes,
    // 2001 returns with headers empty and nCount set for the caller's log line.
    if (nCount > MAX_HEADERS_PER_MESSAGE) return false;
    headers.resize(nCount);
    for (CBlockHeader& header : headers) {
        vRecv >> header;
        ReadCompactSize(vRecv);
    }
    return true;
}

// Checks the links inside the message only: the parent of headers[0] is not looked at, and a list
// of none or one passes.
bool AreChained(const std::vector<CBlockHeader>& headers)
{
    for (size_t i = 1; i < headers.size(); ++i) {
        if (headers[i].hashPrevBlock != headers[i - 1].GetHash()) return false;
    }
    return true;
}

// Requests the blocks missing between the active chain and pindexLast from the peer, when the
// chain is close to it: oldest first, while the peer has room in flight. Requires cs_main.
void FetchBlocksDirectly(CNode* pfrom, CConnman& connman, const CBlockIndex* pindexLast)
{
    std::vector<const CBlockIndex*> vToFetch;
    const CBlockIndex* pindexWalk = pindexLast;
    // Blocks already held or in flight are walked past without counting. The <= lets the list
    // reach 17: if the parent of the 17th is in the active chain, the oldest blocks are still
    // requested; if not, the gap counts as a large reorg and nothing is fetched.
    while (pindexWalk && !chainActive.Contains(pindexWalk) &&
           vToFetch.size() <= static_cast<size_t>(MAX_BLOCKS_IN_FLIGHT_PER_PEER)) {
        if (!(pindexWalk->nStatus & BLOCK_HAVE_DATA) && !mapBlocksInFlight.count(pindexWalk->GetBlockHash())) {
            vToFetch.push_back(pindexWalk);
        }
        pindexWalk = pindexWalk->pprev;
    }
    if (!chainActive.Contains(pindexWalk)) {
        LogPrint("net", "Large reorg, won't direct fetch to %s (%d)\n", pindexLast->GetBlockHash().ToString(),
                 pindexLast->nHeight);
        return;
    }

    CNodeState* state = GetNodeState(pfrom->nId);
    assert(state);
    std::vector<CInv> vGetData;
    // The list runs newest to oldest, so it is read backwards to ask for parents before children.
    // Room is tested per block: a peer with 14 in flight gets at most two more.
    for (auto it = vToFetch.rbegin(); it != vToFetch.rend(); ++it) {
        if (state->nInFlight >= MAX_BLOCKS_IN_FLIGHT_PER_PEER) break;
        const uint256 hash = (*it)->GetBlockHash();
        vGetData.emplace_back(MSG_BLOCK, hash);
        MarkBlockInFlight(pfrom->nId, hash, *it);
        LogPrint("net", "Requesting block %s from  peer=%d\n", hash.ToString(), pfrom->nId);
    }
    if (vGetData.size() > 1) {
        LogPrint("net", "Downloading blocks toward %s (%d) via headers direct fetch\n",
                 pindexLast->GetBlockHash().ToString(), pindexLast->nHeight);
    }
    if (!vGetData.empty()) connman.SendMsg(pfrom, 0, 0, NetCommand::GETDATA, vGetData);
}

} // namespace

bool ProcessHeadersMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    if (IgnoredAsOutdated(pfrom, NetCommand::HEADERS)) return true;
    const CChainParams& chainparams = Params();

    std::vector<CBlockHeader> headers;
    uint64_t nCount = 0;
    if (!ReadHeaders(vRecv, headers, nCount)) {
        LOCK(cs_main);
        Misbehaving(pfrom->nId, 20);
        return error("headers message size = %u", nCount);
    }
    {
        LOCK(cs_main);
        if (!AreChained(headers)) {
            Misbehaving(pfrom->nId, 20);
            return error("non-continuous headers sequence");
        }
    }

    CValidationState state;
    CBlockIndex* pindexLast = nullptr;
    // A failure that state does not call invalid falls through, possibly with pindexLast still
    // null, hence the null tests below.
    if (!ProcessNewBlockHeaders(headers, state, chainparams, &pindexLast)) {
        int nDoS = 0;
        if (state.IsInvalid(nDoS)) {
            if (nDoS > 0) {
                LOCK(cs_main);
                Misbehaving(pfrom->nId, nDoS);
            }
            return error("invalid header received");
        }
    }

    LOCK(cs_main);
    if (pindexLast) NoteBlockAvailability(pfrom->nId, pindexLast->GetBlockHash());

    if (nCount == MAX_HEADERS_PER_MESSAGE && pindexLast) {
        // The peer has more: ask for the headers after the last it sent.
        LogPrint("net", "more getheaders (%d) to end to peer=%d (startheight:%d)\n", pindexLast->nHeight, pfrom->nId,
                 pfrom->nPeerStartHeight.load());
        connman.SendMsg(pfrom, 0, 0, NetCommand::GETHEADERS, chainActive.GetLocator(pindexLast), uint256());
    } else {
        // An empty message is tested too, as the nCount check comes later. With a delay of 3600
        // and a best header time of 10000, the peer is dropped at clock 13601 (10000 < 10001) but
        // not at 13600. A delay of 0 turns this off.
        const int64_t nDelay = chainparams.DelayGetHeadersTime();
        if (nDelay != 0 && pindexBestHeader && pindexBestHeader->GetBlockTime() < GetNetworkAdjustedTime() - nDelay) {
            pfrom->fDisconnectRequested = true;
            return error("detected bad peer for initial headers sync, disconnecting %d", pfrom->nId);
        }
        if (nCount == 0) return true;
    }

    // Equal work qualifies, so a branch as heavy as the tip is fetched as well. If pindexLast is
    // already in the active chain, the walk ends at once and nothing is sent.
    if (pindexLast && chainActive.Tip() && CanFetchDirectly(chainparams.GetConsensus()) &&
        pindexLast->IsValid(BLOCK_VALID_TREE) && chainActive.Tip()->nChainWork <= pindexLast->nChainWork) {
        FetchBlocksDirectly(pfrom, connman, pindexLast);
    }
    return true;
}

bool ProcessBlockMessage(CNode* pfrom, CDataStream& vRecv, CConnman& /*connman*/)
{
    if (IgnoredAsOutdated(pfrom, NetCommand::BLOCK)) return true;

    auto pblock = std::make_shared<CBlock>();
    vRecv >> *pblock;
    const uint256 hash = pblock->GetHash();
    LogPrint("net", "received block %s peer=%d\n", hash.ToString(), pfrom->nId);
    pfrom->MarkInventoryKnown(CInv(MSG_BLOCK, hash));

    // A block we asked of this peer goes in whatever its work; so does one from a whitelisted peer
    // once we have caught up.
    bool fForceProcessing = pfrom->fWhitelistedPeer && !IsInitialBlockDownload();
    bool fSourceAdded = false;
    {
        LOCK(cs_main);
        fForceProcessing |= MarkBlockReceivedFrom(hash, pfrom->nId);
        fSourceAdded = mapBlockSources.emplace(hash, pfrom->nId).second;
    }

    bool fNewBlock = false;
    ProcessNewBlock(Params(), pblock.get(), fForceProcessing, nullptr, &fNewBlock);
    if (fNewBlock) {
        pfrom->nLastBlockTime = GetTimeSeconds();
    } else if (fSourceAdded) {
        // Validation never looked at the block, so nothing would ever take the record away.
        LOCK(cs_main);
        mapBlockSources.erase(hash);
    }
    {
        // Stored from this copy (or before it): the request made of another peer is answered too.
        LOCK(cs_main);
        const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, hash);
        if (pindex != nullptr && (pindex->nStatus & BLOCK_HAVE_DATA)) MarkBlockReceived(hash);
    }
    return true;
}
