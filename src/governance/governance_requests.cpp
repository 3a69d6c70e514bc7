// What the store asks of peers: single objects (with a filter of the votes held), the objects of
// orphan votes, and the votes of stored objects while the node synchronises.
#include "governance/governance_manager.h"

#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "masternode/masternode_man.h"
#include "net/bloom_filter.h"
#include "net/connman.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "util/random.h"
#include "util/time.h"

#include <algorithm>

namespace {

constexpr double GOVERNANCE_FILTER_FP_RATE = 0.001;
constexpr int64_t VOTES_REQUEST_HOLD_SECONDS = 60 * 60;
constexpr size_t PEERS_ASKED_PER_OBJECT = 3;
// Room that a peer's ask-for set must still have: a set of 48000 entries qualifies, one of 48001
// does not.
constexpr size_t PROJECTED_VOTES_PER_REQUEST = 2000;
constexpr size_t MAX_ASK_FOR_PER_PEER = 50000;
constexpr int MAX_OBJECTS_ASKED_PER_CALL = 2000;

// Objects whose votes one call asks for: one on the main network, else a share of 2000 per
// masternode.
int ObjectsPerCall()
{
    if (Params().NetworkIDString() == "main") return 1;
    const int nMasternodes = static_cast<int>(masternodeRegistry.EntryCount());
    // Also keeps a count of 0 out of the division below.
    if (nMasternodes <= 1) return MAX_OBJECTS_ASKED_PER_CALL;
    // Integer division: 4 masternodes give 500, while 3000 would give 0, so the floor of 1 keeps a
    // call able to ask for something.
    return std::max(1, MAX_OBJECTS_ASKED_PER_CALL / nMasternodes);
}

// Whether the peer may be asked for votes at all.
bool IsVoteRequestPeer(CNode* pnode)
{
    if (pnode->fMasternode) return false;
    if (fMasternodeMode && pnode->fInbound) return false;
    if (pnode->nPeerVersion < GOVERNANCE_MIN_PEER_PROTOCOL) return false;
    LOCK(pnode->cs_inventory);
    return pnode->setAskFor.size() + PROJECTED_VOTES_PER_REQUEST <= MAX_ASK_FOR_PER_PEER;
}

} // namespace

// Sends one GOVSYNC message for the hash. With fUseFilter set and the object stored, the filter
// carries the hashes of the votes held, so the peer can tell which ones are missing here;
// otherwise no vote is inserted.
void CGovernanceManager::RequestGovernanceObject(CNode* pfrom, const uint256& nHash, CConnman& connman, bool fUseFilter)
{
    if (!pfrom) return;
    LogPrint("gobject", "CGovernanceObject::RequestGovernanceObject -- hash = %s (peer=%d)\n", nHash.ToString(), pfrom->nId);
    // An older peer gets the hash alone, without the filter field.
    if (pfrom->nPeerVersion < GOVERNANCE_MIN_PEER_PROTOCOL) {
        connman.SendMsg(pfrom, 0, 0, NetCommand::GOVSYNC, nHash);
        return;
    }
    CBloomFilter filter;
    filter.Clear();
    int nVoteCount = 0;
    if (fUseFilter) {
        LOCK(cs);
        const auto it = mapObjects.find(nHash);
        if (it != mapObjects.end()) {
            // The random tweak changes which votes collide from one filter to the next, so a vote
            // missed through a false positive can still come with a later request.
            filter = CBloomFilter(Params().GetConsensus().nGovernanceFilterElements, GOVERNANCE_FILTER_FP_RATE,
                                  GetRandInt(999999), BLOOM_UPDATE_ALL);
            for (const CGovernanceVote& vote : it->second.GetVoteFile().ListVotes()) {
                filter.Insert(vote.GetHash());
                ++nVoteCount;
            }
        }
    }
    LogPrint("gobject", "CGovernanceManager::RequestGovernanceObject -- nHash %s nVoteCount %d peer=%d\n",
             nHash.ToString(), nVoteCount, pfrom->nId);
    connman.SendMsg(pfrom, 0, 0, NetCommand::GOVSYNC, nHash, filter);
}

void CGovernanceManager::RequestOrphanObjects(CConnman& connman)
{
    const CNodeListCopy nodes(connman);
    std::vector<uint256> vecHashes;
    {
        LOCK(cs);
        for (const auto& item : cmmapOrphanVotes.Items()) {
            // A parent that has been stored meanwhile needs no request, even while its votes still
            // sit in the orphan cache.
            if (mapObjects.count(item.first) == 0) vecHashes.push_back(item.first);
        }
    }
    // Items are newest first and one key may repeat: the request goes out once per hash, in key order.
    std::sort(vecHashes.begin(), vecHashes.end());
    vecHashes.erase(std::unique(vecHashes.begin(), vecHashes.end()), vecHashes.end());
    LogPrint("gobject", "CGovernanceObject::RequestOrphanObjects -- number objects = %d\n", vecHashes.size());
    for (const uint256& nHash : vecHashes) {
        for (CNode* pnode : nodes.Nodes()) {
            if (pnode->fMasternode) continue;
            RequestGovernanceObject(pnode, nHash, connman);
        }
    }
}

// Single-peer form: -3 marks a peer that is too old, distinct from the -1 and -2 of the call
// below.
int CGovernanceManager::RequestObjectVotesFromPeer(CNode* pnode, CConnman& connman)
{
    if (pnode->nPeerVersion < GOVERNANCE_MIN_PEER_PROTOCOL) return -3;
    return RequestGovernanceObjectVotes({pnode}, connman);
}

// Gathers the objects with fewer than three unexpired requests, shuffles them and asks for their
// votes, triggers first, until the call's quota is used. Returns how many candidates were not
// reached, -1 for no peers or -2 for no objects.
int CGovernanceManager::RequestGovernanceObjectVotes(const std::vector<CNode*>& vNodesCopy, CConnman& connman)
{
    if (vNodesCopy.empty()) return -1;
    const int64_t nNow = GetTimeSeconds();
    const int nMaxObjRequestsPerNode = ObjectsPerCall();

    std::vector<uint256> vecTriggerHashes;
    std::vector<uint256> vecOtherHashes;
    {
        LOCK2(cs_main, cs);
        if (mapObjects.empty()) return -2;
        for (const auto& [nHash, govobj] : mapObjects) {
            const auto itAsked = mapAskedRecently.find(nHash);
            if (itAsked != mapAskedRecently.end()) {
                auto& mapPeers = itAsked->second;
                // Each entry stores the time its hold ends, so lapsed ones go before the count:
                // three entries with one lapsed leave two, and the object is a candidate again.
                for (auto it = mapPeers.begin(); it != mapPeers.end();) {
                    it = it->second < nNow ? mapPeers.erase(it) : std::next(it);
                }
                if (mapPeers.size() >= PEERS_ASKED_PER_OBJECT) continue;
            }
            (govobj.GetObjectType() == GOVERNANCE_OBJECT_TRIGGER ? vecTriggerHashes : vecOtherHashes).push_back(nHash);
        }
    }
    LogPrint("gobject", "CGovernanceManager::RequestGovernanceObjectVotes -- start: vpGovObjsTriggersTmp %d vpGovObjsTmp %d mapAskedRecently %d\n",
             vecTriggerHashes.size(), vecOtherHashes.size(), mapAskedRecently.size());

    CFastRandomState rng;
    // Without shuffling, a quota of one object per call on the main network would always favour
    // the end of the hash order.
    ShuffleWithFastRandom(vecTriggerHashes.begin(), vecTriggerHashes.end(), rng);
    ShuffleWithFastRandom(vecOtherHashes.begin(), vecOtherHashes.end(), rng);

    for (int nAsked = 0; nAsked < nMaxObjRequestsPerNode;) {
        std::vector<uint256>& vecFrom = vecTriggerHashes.empty() ? vecOtherHashes : vecTriggerHashes;
        if (vecFrom.empty()) break;
        const uint256 nHash = vecFrom.back();
        bool fAskedSomeone = false;
        auto& mapPeers = mapAskedRecently[nHash];
        for (CNode* pnode : vNodesCopy) {
            if (!IsVoteRequestPeer(pnode) || mapPeers.count(pnode->peerAddr) != 0) continue;
            RequestGovernanceObject(pnode, nHash, connman, true);
            // Recorded per peer address, so a later call within the hour turns to other peers for
            // this object.
            mapPeers[pnode->peerAddr] = nNow + VOTES_REQUEST_HOLD_SECONDS;
            fAskedSomeone = true;
            if (mapPeers.size() >= PEERS_ASKED_PER_OBJECT) break;
        }
        // Dropped whether or not a peer was asked, so the loop ends even when no peer qualifies;
        // only objects really requested count towards the quota.
        vecFrom.pop_back();
        if (fAskedSomeone) nAsked++;
    }
    LogPrint("gobject", "CGovernanceManager::RequestGovernanceObjectVotes -- end: vpGovObjsTriggersTmp %d vpGovObjsTmp %d mapAskedRecently %d\n",
             vecTriggerHashes.size(), vecOtherHashes.size(), mapAskedRecently.size());
    // With five candidates and a quota of one met by the first, this returns 4.
    return static_cast<int>(vecTriggerHashes.size() + vecOtherHashes.size());
}
