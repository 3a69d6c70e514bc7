// The store's peer messages: "govsync" answered with announcements and "ssc" counts, "govobj" and
// "govobjvote" taken only when requested, and the getdata lookups.
#include "governance/governance_manager.h"

#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "masternode/masternode_sync_view.h"
#include "mining/masternode_mining_hooks.h"
#include "net/bloom_filter.h"
#include "net/connman.h"
#include "net/net_commands.h"
#include "net/netfulfilledman.h"
#include "net/node.h"
#include "p2p/node_state.h"
#include "util/adjusted_time.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "util/time.h"

#include <iterator>
#include <map>
#include <vector>

namespace {

// "ssc" item ids of the governance counts.
constexpr int32_t SYNC_ITEM_GOVERNANCE_OBJECTS = 10;
constexpr int32_t SYNC_ITEM_GOVERNANCE_VOTES = 11;
// A filter beyond the size limits costs what an oversized "filterload" costs.
constexpr int OVERSIZED_FILTER_PENALTY = 100;

// Takes cs_main for callers that do not hold it, as in ProcessSyncRequest and ProcessVoteMessage.
// ProcessObject is under cs_main already when it rejects an object, so it calls Misbehaving
// directly.
void Punish(CNode* pfrom, int nScore)
{
    LOCK(cs_main);
    Misbehaving(pfrom->nId, nScore);
}

// Runs as soon as a message's hash is known, ahead of the sync and request checks, so the peer's
// entry is cleared even when the message is then dropped.
void ForgetAsked(CNode* pfrom, const uint256& hash)
{
    LOCK(pfrom->cs_inventory);
    pfrom->setAskFor.erase(hash);
}

bool IsDeletedOrExpired(const CGovernanceObject& govobj)
{
    return govobj.IsSetCachedDelete() || govobj.IsSetExpired();
}

// Queues the votes the peer has neither been sent nor sent itself; how many.
int QueueVotesUnknownTo(CNode* pfrom, const std::vector<uint256>& vecVoteHashes)
{
    // One lock spans the whole loop, so the known-inventory test and the push of a hash are not
    // separated by another thread's change.
    LOCK(pfrom->cs_inventory);
    int nQueued = 0;
    for (const uint256& nVoteHash : vecVoteHashes) {
        if (pfrom->knownInvFilter.Contains(nVoteHash)) continue;
        pfrom->PushInventory(CInv(MSG_GOVERNANCE_OBJECT_VOTE, nVoteHash));
        ++nQueued;
    }
    return nQueued;
}

} // namespace

void CGovernanceManager::ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv,
                                        CConnman& connman)
{
    // These three returns drop a message silently: nothing is read from the stream and the peer's
    // score is untouched.
    if (fLiteMode || !IsBlockchainSynced()) return;
    // With other commands gone here, the final else of the dispatch below can only be a vote.
    if (strCommand != NetCommand::GOVSYNC && strCommand != NetCommand::GOVOBJ && strCommand != NetCommand::GOVOBJVOTE) return;
    if (pfrom->nPeerVersion < GOVERNANCE_MIN_PEER_PROTOCOL) return;

    if (strCommand == NetCommand::GOVSYNC) {
        ProcessSyncRequest(pfrom, vRecv, connman);
    } else if (strCommand == NetCommand::GOVOBJ) {
        ProcessObject(pfrom, vRecv, connman);
    } else {
        ProcessVoteMessage(pfrom, vRecv, connman);
    }
}

void CGovernanceManager::ProcessSyncRequest(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    // Leaves before the request is recorded as fulfilled, so a peer that asks too early can ask
    // again later without a penalty.
    if (!IsSynced()) return;
    uint256 nProp;
    CBloomFilter filter;
    vRecv >> nProp >> filter;
    // Matching cost grows with the hash functions and the bytes: refused as "filterload" refuses.
    if (!filter.IsWithinSizeConstraints()) {
        LogPrintf("MNGOVERNANCESYNC -- oversized vote filter from peer=%d\n", pfrom->nId);
        Punish(pfrom, OVERSIZED_FILTER_PENALTY);
        return;
    }
    // The full and empty state is derived from the received bits. Sync depends on it: IsFull
    // decides there whether the votes are walked at all.
    filter.UpdateEmptyFull();

    // A null hash asks for the whole object list, which is answered once per peer address while
    // the fulfilled record lasts; a repeat costs 20 points. Requests for a single object skip this
    // record and are limited in Sync by TakeVoteSyncTurn.
    if (nProp.IsNull()) {
        if (fulfilledRequestMan.HasFulfilledRequest(pfrom->peerAddr, NetCommand::GOVSYNC)) {
            LogPrint("gobject", "MNGOVERNANCESYNC -- peer already asked me for the list\n");
            Punish(pfrom, GOVERNANCE_VOTE_PENALTY);
            return;
        }
        fulfilledRequestMan.AddFulfilledRequest(pfrom->peerAddr, NetCommand::GOVSYNC);
    }
    Sync(pfrom, nProp, filter, connman);
    LogPrint("gobject", "MNGOVERNANCESYNC -- syncing governance objects to our peer at %s\n", pfrom->peerAddr.ToString());
}

// Checks run from cheap to costly: list sync, matching request, duplicate, rate, then full
// validation. An object that passes is stored; one that lacks its masternode or its confirmations
// is held back; anything else is penalised.
void CGovernanceManager::ProcessObject(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    CGovernanceObject govobj;
    vRecv >> govobj;
    const uint256 nHash = govobj.ComputeHash();
    const std::string strHash = nHash.ToString();
    ForgetAsked(pfrom, nHash);

    if (!IsMasternodeListSynced()) {
        LogPrint("gobject", "MNGOVERNANCEOBJECT -- masternode list not synced\n");
        return;
    }
    LogPrint("gobject", "MNGOVERNANCEOBJECT -- Received object: %s\n", strHash);
    // Follows the list sync check, so an object dropped there leaves its request record in place.
    // The call takes and releases cs by itself, before cs_main and cs are taken together below.
    if (!TakeObjectRequest(nHash, pfrom->nId)) {
        LogPrintf("MNGOVERNANCEOBJECT -- Received unrequested object: %s\n", strHash);
        return;
    }

    // cs_main comes first, as the lock order demands; the collateral check and Misbehaving need
    // it. Both locks stay held to the end, so no other thread can add the same hash between the
    // duplicate test and the insertion.
    LOCK2(cs_main, cs);
    // Wider than ConfirmInventoryRequest, which looks at stored and postponed objects only: an
    // erased or orphaned object may be asked for again and is then dropped here, without a
    // penalty.
    if (mapObjects.count(nHash) || mapPostponedObjects.count(nHash) || mapErasedGovernanceObjects.count(nHash) ||
        mapMasternodeOrphanObjects.count(nHash)) {
        LogPrint("gobject", "MNGOVERNANCEOBJECT -- Received already seen object: %s\n", strHash);
        return;
    }
    bool fRateCheckBypassed = false;
    if (!MasternodeRateCheck(govobj, true, false, fRateCheckBypassed)) {
        LogPrintf("MNGOVERNANCEOBJECT -- masternode rate check failed - %s - (current block height %d) \n", strHash,
                  nCachedBlockHeight);
        return;
    }

    std::string strError;
    bool fMissingMasternode = false;
    bool fMissingConfirmations = false;
    const bool fIsValid = govobj.CheckLocally(strError, fMissingMasternode, fMissingConfirmations, true);
    // When the first rate check reports that it was bypassed, it is repeated without the bypass
    // once the object is valid or lacks just its masternode. An object that fails otherwise skips
    // the repeat and goes on to the handling below.
    if (fRateCheckBypassed && (fIsValid || fMissingMasternode) && !MasternodeRateCheck(govobj, true)) {
        LogPrintf("MNGOVERNANCEOBJECT -- masternode rate check failed (after signature verification) - %s - (current block height %d) \n",
                  strHash, nCachedBlockHeight);
        return;
    }

    if (fIsValid) {
        AddGovernanceObject(govobj, connman, pfrom);
        return;
    }
    if (fMissingMasternode) {
        const COutPoint outpoint = govobj.GetMasternodeVin().prevout;
        // The reference makes a zero counter for an outpoint not seen before, and the increment
        // below writes straight into the map.
        int& nCount = mapMasternodeOrphanCounter[outpoint];
        if (nCount < MAX_ORPHAN_OBJECTS_PER_MASTERNODE) {
            nCount++;
            // The duplicate test above, under the same lock, proved this hash absent, so the
            // insertion succeeds and the counter raised before it stays in step. The entry expires
            // 600 seconds after arrival: one taken at 10000 carries 10600.
            mapMasternodeOrphanObjects.emplace(
                nHash, GovernanceOrphanObject{govobj, GetNetworkAdjustedTime() + GOVERNANCE_ORPHAN_EXPIRATION_TIME, pfrom->nId});
            LogPrintf("MNGOVERNANCEOBJECT -- Missing masternode for: %s, strError = %s\n", strHash, strError);
        } else {
            LogPrint("gobject", "MNGOVERNANCEOBJECT -- Too many orphan objects, missing masternode=%s\n",
                     outpoint.ToStringShort());
            // The object itself is not kept when the masternode's share is used up; the same peer
            // is asked for it again instead.
            pfrom->AskFor(CInv(MSG_GOVERNANCE_OBJECT, nHash));
        }
        return;
    }
    if (fMissingConfirmations) {
        PostponeObject(govobj);
        LogPrintf("MNGOVERNANCEOBJECT -- Not enough fee confirmations for: %s, strError = %s\n", strHash, strError);
        return;
    }
    LogPrintf("MNGOVERNANCEOBJECT -- Governance object is invalid - %s\n", strError);
    Misbehaving(pfrom->nId, GOVERNANCE_VOTE_PENALTY);
}

void CGovernanceManager::ProcessVoteMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    CGovernanceVote vote;
    vRecv >> vote;
    const uint256 nHash = vote.GetHash();
    ForgetAsked(pfrom, nHash);

    if (!IsMasternodeListSynced()) {
        LogPrint("gobject", "MNGOVERNANCEOBJECTVOTE -- masternode list not synced\n");
        return;
    }
    LogPrint("gobject", "MNGOVERNANCEOBJECTVOTE -- Received vote: %s\n", vote.ToString());
    if (!TakeVoteRequest(nHash, pfrom->nId)) {
        LogPrint("gobject", "MNGOVERNANCEOBJECTVOTE -- Received unrequested vote object: %s, hash: %s, peer = %d\n",
                 vote.ToString(), nHash.ToString(), pfrom->nId);
        return;
    }

    CGovernanceException exception;
    // Called with neither cs_main nor cs held by this method, unlike the object path. Only a vote
    // accepted here is relayed onwards.
    if (ProcessVote(pfrom, vote, exception, connman)) {
        LogPrint("gobject", "MNGOVERNANCEOBJECTVOTE -- %s new\n", nHash.ToString());
        BumpAssetLastTime("MNGOVERNANCEOBJECTVOTE");
        vote.Relay(connman);
        return;
    }
    LogPrint("gobject", "MNGOVERNANCEOBJECTVOTE -- Rejected vote, error = %s\n", exception.what());
    // A refusal costs the peer points only if the exception carries a penalty and our own sync has
    // finished; during sync a refused vote is just logged.
    if (exception.GetNodePenalty() != 0 && IsSynced()) Punish(pfrom, exception.GetNodePenalty());
}

// Collects under cs, then queues votes and sends the two counts after releasing it. Each early
// return sends no counts, so a peer asking for an unknown, deleted or expired object gets no "ssc"
// at all, whereas an empty list is answered with two zeros.
void CGovernanceManager::Sync(CNode* pfrom, const uint256& nProp, const CBloomFilter& filter, CConnman& connman)
{
    if (!IsSynced()) return;
    LogPrint("gobject", "CGovernanceManager::Sync -- syncing to peer=%d, nProp = %s\n", pfrom->nId, nProp.ToString());

    int nObjCount = 0;
    std::vector<uint256> vecVoteHashes;
    {
        LOCK(cs);
        if (!nProp.IsNull()) {
            const auto it = mapObjects.find(nProp);
            if (it == mapObjects.end()) {
                LogPrint("gobject", "CGovernanceManager::Sync -- no matching object for hash %s, peer=%d\n",
                         nProp.ToString(), pfrom->nId);
                return;
            }
            CGovernanceObject& govobj = it->second;
            const std::string strHash = it->first.ToString();
            LogPrint("gobject", "CGovernanceManager::Sync -- attempting to sync govobj: %s, peer=%d\n", strHash, pfrom->nId);
            if (IsDeletedOrExpired(govobj)) {
                LogPrintf("CGovernanceManager::Sync -- not syncing deleted/expired govobj: %s, peer=%d\n", strHash,
                          pfrom->nId);
                return;
            }
            // A filter that matches every vote asks for none: the answer costs the same whatever
            // the object holds. Any other walks the votes, and a peer gets that once per object.
            const bool fWantsVotes = !filter.IsFull();
            // The turn is taken after the lookup and the expiry test, so a request refused by
            // those does not use it up. A full filter short-circuits past it and may ask
            // repeatedly.
            if (fWantsVotes && !TakeVoteSyncTurn(pfrom->nId, nProp)) {
                LogPrint("gobject", "CGovernanceManager::Sync -- votes of govobj %s already offered to peer=%d\n", strHash,
                         pfrom->nId);
                return;
            }
            LogPrint("gobject", "CGovernanceManager::Sync -- syncing govobj: %s, peer=%d\n", strHash, pfrom->nId);
            pfrom->PushInventory(CInv(MSG_GOVERNANCE_OBJECT, it->first));
            ++nObjCount;
            if (fWantsVotes) {
                // The peer's filter holds the votes it has, so those it matches are left out. A
                // Bloom filter can match by chance, so a vote the peer lacks may be skipped too.
                vecVoteHashes = govobj.ListServableVoteHashes([&](const uint256& nVoteHash) { return !filter.Contains(nVoteHash); });
            }
        } else {
            // The full list announces objects without their votes: vecVoteHashes stays empty. With
            // five stored objects, one of them expired, the peer is sent a count of 4 for item 10
            // and 0 for item 11. Votes are fetched by a request per object.
            for (const auto& [nHash, govobj] : mapObjects) {
                const std::string strHash = nHash.ToString();
                LogPrint("gobject", "CGovernanceManager::Sync -- attempting to sync govobj: %s, peer=%d\n", strHash,
                         pfrom->nId);
                if (IsDeletedOrExpired(govobj)) {
                    LogPrintf("CGovernanceManager::Sync -- not syncing deleted/expired govobj: %s, peer=%d\n", strHash,
                              pfrom->nId);
                    continue;
                }
                LogPrint("gobject", "CGovernanceManager::Sync -- syncing govobj: %s, peer=%d\n", strHash, pfrom->nId);
                pfrom->PushInventory(CInv(MSG_GOVERNANCE_OBJECT, nHash));
                ++nObjCount;
            }
        }
    }
    // Counts what was really queued, not what was listed: of 8 hashes with 3 already known to the
    // peer, 5 are queued and 5 reported.
    const int nVoteCount = QueueVotesUnknownTo(pfrom, vecVoteHashes);
    connman.SendMsg(pfrom, 0, 0, NetCommand::SSC, SYNC_ITEM_GOVERNANCE_OBJECTS, nObjCount);
    connman.SendMsg(pfrom, 0, 0, NetCommand::SSC, SYNC_ITEM_GOVERNANCE_VOTES, nVoteCount);
    LogPrintf("CGovernanceManager::Sync -- sent %d objects and %d votes to peer=%d\n", nObjCount, nVoteCount, pfrom->nId);
}

// Tells whether an announced item is worth asking for. It records nothing: without
// NoteInventoryRequested the reply would be dropped as unrequested.
bool CGovernanceManager::ConfirmInventoryRequest(const CInv& inv)
{
    if (GetMasternodeSyncStage() <= MASTERNODE_SYNC_MNW) return false;
    LOCK(cs);
    LogPrint("gobject", "CGovernanceManager::ConfirmInventoryRequest inv = %s\n", inv.ToString());

    switch (inv.type) {
    case MSG_GOVERNANCE_OBJECT:
        if (mapObjects.count(inv.hash) || mapPostponedObjects.count(inv.hash)) {
            LogPrint("gobject", "CGovernanceManager::ConfirmInventoryRequest already have governance object, returning false\n");
            return false;
        }
        break;
    case MSG_GOVERNANCE_OBJECT_VOTE:
        // Tests the index alone, while KnowsVoteHash also wants the vote in the object's file. A
        // vote indexed but absent from the file is therefore neither requested nor reported as
        // known.
        if (cmapVoteToObject.Contains(inv.hash)) {
            LogPrint("gobject", "CGovernanceManager::ConfirmInventoryRequest already have governance vote, returning false\n");
            return false;
        }
        break;
    default:
        LogPrint("gobject", "CGovernanceManager::ConfirmInventoryRequest unknown type, returning false\n");
        return false;
    }
    LogPrint("gobject", "CGovernanceManager::ConfirmInventoryRequest reached end, returning true\n");
    return true;
}

void CGovernanceManager::NoteInventoryRequested(const CInv& inv, int32_t nPeer)
{
    LOCK(cs);
    CRequestedHashes* pSet = nullptr;
    switch (inv.type) {
    case MSG_GOVERNANCE_OBJECT: pSet = &setRequestedObjects; break;
    case MSG_GOVERNANCE_OBJECT_VOTE: pSet = &setRequestedVotes; break;
    default: return;
    }
    // Stamped with the same clock that TakeObjectRequest and TakeVoteRequest read; the two sides
    // must stay on one clock for their times to compare.
    if (pSet->Insert(inv.hash, nPeer, GetSystemTimeSeconds())) {
        LogPrint("gobject", "CGovernanceManager::NoteInventoryRequested added inv to requested set\n");
    }
}

bool CGovernanceManager::TakeObjectRequest(const uint256& nHash, int32_t nPeer)
{
    LOCK(cs);
    return setRequestedObjects.Take(nHash, nPeer, GetSystemTimeSeconds());
}

bool CGovernanceManager::TakeVoteRequest(const uint256& nHash, int32_t nPeer)
{
    LOCK(cs);
    return setRequestedVotes.Take(nHash, nPeer, GetSystemTimeSeconds());
}

// Drops all state kept here under the peer's id. TakeVoteSyncTurn clears old entries only for the
// peer that is asking, so a departed peer's map would otherwise remain.
void CGovernanceManager::ForgetPeer(int32_t nPeer)
{
    LOCK(cs);
    setRequestedObjects.ForgetPeer(nPeer);
    setRequestedVotes.ForgetPeer(nPeer);
    mapVoteSyncsServed.erase(nPeer);
}

// Takes no lock itself: Sync calls it with cs held, which guards mapVoteSyncsServed. The stored
// value is the time at which the turn comes back, not the time it was used.
bool CGovernanceManager::TakeVoteSyncTurn(int32_t nPeer, const uint256& nHash)
{
    const int64_t nNow = GetTime();
    std::map<uint256, int64_t>& mapServed = mapVoteSyncsServed[nPeer];
    // Ended turns go first, so the lookup below sees running ones only. With an expiry of 100
    // seconds, a turn used at 1000 is stored as 1100: a request at 1099 is refused, one at 1100
    // finds it erased and is granted.
    for (auto it = mapServed.begin(); it != mapServed.end();) {
        it = it->second <= nNow ? mapServed.erase(it) : std::next(it);
    }
    if (mapServed.count(nHash) != 0) return false;
    mapServed.emplace(nHash, nNow + Params().FulfilledRequestExpireTime());
    return true;
}

bool CGovernanceManager::KnowsObjectHash(const uint256& nHash) const
{
    LOCK(cs);
    return mapObjects.count(nHash) != 0 || mapPostponedObjects.count(nHash) != 0;
}

bool CGovernanceManager::KnowsVoteHash(const uint256& nHash) const
{
    LOCK(cs);
    CGovernanceObject* pObj = nullptr;
    // pObj is read only after Get has succeeded, and is used while cs is still held.
    return cmapVoteToObject.Get(nHash, pObj) && pObj->GetVoteFile().ContainsVote(nHash);
}

bool CGovernanceManager::SerializeObjectByHash(const uint256& nHash, CDataStream& ss) const
{
    LOCK(cs);
    auto it = mapObjects.find(nHash);
    if (it == mapObjects.end()) {
        // Postponed objects are served as well, matching KnowsObjectHash. When both lookups fail,
        // the stream is left untouched.
        it = mapPostponedObjects.find(nHash);
        if (it == mapPostponedObjects.end()) return false;
    }
    // The stream's type decides the form: the votes and deletion time are added only for a disk
    // stream.
    ss << it->second;
    return true;
}

bool CGovernanceManager::SerializeVoteByHash(const uint256& nHash, CDataStream& ss) const
{
    LOCK(cs);
    CGovernanceObject* pObj = nullptr;
    CGovernanceVote vote;
    // Needs both the index and the vote file, as KnowsVoteHash does; nothing is written to the
    // stream unless both have the vote.
    if (!cmapVoteToObject.Get(nHash, pObj) || !pObj->GetVoteFile().FindVote(nHash, vote)) return false;
    ss << vote;
    return true;
}
