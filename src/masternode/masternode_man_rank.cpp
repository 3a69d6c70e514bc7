// Ranking of the list for a block, the random pick of a masternode for mixing, and the closing
// of masternode connections.
#include "masternode/masternode_man.h"

#include "chainparams/chainparams.h"
#include "util/base_chain_params.h"
#include "masternode/masternode_sync_view.h"
#include "net/connman.h"
#include "net/node.h"
#include "masternode/mixing_peer_query.h"
#include "util/log.h"
#include "util/random.h"
#include "validation/chainstate_queries.h"

#include <algorithm>

// Takes no lock itself: the caller must hold cs during the call and for as long as it uses vecRet,
// whose pointers lead into mapEntries. Returns false when the list is not synced or no entry meets
// nMinProtocol.
bool CMasternodeMan::ScoreMasternodes(const uint256& blockHash, std::vector<ScoredMasternode>& vecRet,
                                      int nMinProtocol) const
{
    vecRet.clear();
    if (!IsMasternodeListSynced() || mapEntries.empty()) return false;
    vecRet.reserve(mapEntries.size());
    for (const auto& [outpoint, mn] : mapEntries) {
        // Only the protocol version is checked, not the state, so banned or expired entries take
        // up ranks too. Callers that care about the state must test it themselves, as
        // PickVerificationTargets does.
        if (mn.nProtocolVersion >= nMinProtocol) vecRet.emplace_back(mn.ComputeScore(blockHash), &mn);
    }
    // After the sort, the element at index i holds rank i + 1; the ranking methods below all rely
    // on this.
    std::sort(vecRet.begin(), vecRet.end(), RanksBefore);
    return !vecRet.empty();
}

namespace {

// The hash of the active block at the height, logging the failure under the caller's name.
bool RankingBlockHash(uint256& hashRet, int nBlockHeight, const char* pszCaller)
{
    if (GetBlockHash(hashRet, nBlockHeight)) return true;
    LogPrintf("CMasternodeMan::%s -- ERROR: GetBlockHash() failed at nBlockHeight %d\n", pszCaller, nBlockHeight);
    return false;
}

} // namespace

// Finds the rank by a linear search through the sorted scores. Ranks start at 1, so the best score
// at index 0 gives rank 1; nRankRet stays -1 whenever the method returns false.
bool CMasternodeMan::GetMasternodeRank(const COutPoint& outpoint, int& nRankRet, int nBlockHeight,
                                       int nMinProtocol) const
{
    nRankRet = -1;
    if (!IsMasternodeListSynced()) return false;
    uint256 blockHash;
    if (!RankingBlockHash(blockHash, nBlockHeight, "GetMasternodeRank")) return false;
    LOCK(cs);
    std::vector<ScoredMasternode> vecScores;
    if (!ScoreMasternodes(blockHash, vecScores, nMinProtocol)) return false;
    for (size_t i = 0; i < vecScores.size(); i++) {
        if (vecScores[i].second->vin.prevout == outpoint) {
            nRankRet = static_cast<int>(i + 1);
            return true;
        }
    }
    return false;
}

// Works from a block hash instead of a height and returns outpoints in rank order, rank 1 first.
// There is no success flag: an empty vecRet means that no ranking could be made.
void CMasternodeMan::RankOutpoints(const uint256& blockHash, int nMinProtocol, std::vector<COutPoint>& vecRet,
                                   uint64_t& nRevisionRet) const
{
    vecRet.clear();
    LOCK(cs);
    // Read under the same lock as the ranking, so the revision belongs to exactly the list that
    // was ranked. It is set even if the ranking then fails.
    nRevisionRet = nListRevision.load();
    std::vector<ScoredMasternode> vecScores;
    if (!ScoreMasternodes(blockHash, vecScores, nMinProtocol)) return;
    vecRet.reserve(vecScores.size());
    for (const ScoredMasternode& scored : vecScores) vecRet.push_back(scored.second->vin.prevout);
}

// Returns full copies of the entries, so the result can be used after cs is released, as the
// recovery and verification code does. Changes made to a copy do not reach the list, and later
// list changes do not show in the copy.
bool CMasternodeMan::GetMasternodeRanks(std::vector<std::pair<int, CMasternode>>& vecRet, int nBlockHeight,
                                        int nMinProtocol) const
{
    vecRet.clear();
    if (!IsMasternodeListSynced()) return false;
    uint256 blockHash;
    if (!RankingBlockHash(blockHash, nBlockHeight, "GetMasternodeRanks")) return false;
    LOCK(cs);
    std::vector<ScoredMasternode> vecScores;
    if (!ScoreMasternodes(blockHash, vecScores, nMinProtocol)) return false;
    vecRet.reserve(vecScores.size());
    for (size_t i = 0; i < vecScores.size(); i++) vecRet.emplace_back(static_cast<int>(i + 1), *vecScores[i].second);
    return true;
}

bool CMasternodeMan::GetMasternodeByRank(int nRank, CMasternodeInfo& infoRet, int nBlockHeight,
                                         int nMinProtocol) const
{
    infoRet = CMasternodeInfo();
    // Ranks below 1 are turned away first, which also keeps the cast to size_t further down from
    // turning a negative rank into a huge one.
    if (nRank < 1 || !IsMasternodeListSynced()) return false;
    uint256 blockHash;
    if (!RankingBlockHash(blockHash, nBlockHeight, "GetMasternodeByRank")) return false;
    LOCK(cs);
    std::vector<ScoredMasternode> vecScores;
    if (!ScoreMasternodes(blockHash, vecScores, nMinProtocol)) return false;
    // With 20 scored entries, rank 20 reads index 19 and rank 21 fails here.
    if (static_cast<size_t>(nRank) > vecScores.size()) return false;
    infoRet = vecScores[nRank - 1].second->InfoCopy();
    return true;
}

// Returns a random enabled masternode that is not excluded, or an empty CMasternodeInfo if there
// is none. An nProtocolVersion of -1 stands for the current payment minimum.
CMasternodeInfo CMasternodeMan::FindRandomNotInVec(const std::vector<COutPoint>& vecToExclude,
                                                   int nProtocolVersion) const
{
    LOCK(cs);
    if (nProtocolVersion == -1) nProtocolVersion = MinPaymentProtocol();
    const int nEnabled = CountEnabledAtLeast(nProtocolVersion);
    // Treats each excluded outpoint as one enabled entry: 10 enabled and 3 excluded leave 7. The
    // number only serves for an early exit; the loop below tests the actual membership.
    const int nLeft = nEnabled - static_cast<int>(vecToExclude.size());
    LogPrintf("CMasternodeMan::FindRandomNotInVec -- %d enabled masternodes, %d masternodes to choose from\n",
              nEnabled, nLeft);
    if (nLeft < 1) return CMasternodeInfo();
    std::vector<const CMasternode*> vecCandidates;
    vecCandidates.reserve(mapEntries.size());
    for (const auto& [outpoint, mn] : mapEntries) vecCandidates.push_back(&mn);
    CFastRandomState rng;
    // Only the pointers are shuffled, so mapEntries keeps its order. Since the whole list is mixed
    // before filtering, taking the first entry that passes is already the random pick.
    ShuffleWithFastRandom(vecCandidates.begin(), vecCandidates.end(), rng);
    for (const CMasternode* pmn : vecCandidates) {
        if (pmn->nProtocolVersion < nProtocolVersion || pmn->nState != MASTERNODE_ENABLED) continue;
        if (std::find(vecToExclude.begin(), vecToExclude.end(), pmn->vin.prevout) != vecToExclude.end()) continue;
        LogPrint("masternode", "CMasternodeMan::FindRandomNotInVec -- found, masternode=%s\n",
                 pmn->vin.prevout.ToStringShort());
        // Hands out a copy, because a pointer into mapEntries could dangle once cs is released.
        return pmn->InfoCopy();
    }
    LogPrint("masternode", "CMasternodeMan::FindRandomNotInVec -- failed\n");
    return CMasternodeInfo();
}

// Regtest is the one network where masternode connections stay open.
bool CMasternodeMan::ClosesMasternodeConnections()
{
    return Params().NetworkIDString() != CBaseChainParams::REGTEST;
}

void CMasternodeMan::CloseMasternodeConnections(CConnman& connman) const
{
    if (!ClosesMasternodeConnections()) return;
    // The copied list must be given back through ReleaseNodeList, so no early return may be added
    // between the two calls.
    const std::vector<CNode*> nodes = connman.CopyNodeList();
    for (CNode* pnode : nodes) {
        // Connections to the peer of a mixing session in progress are spared, since closing them
        // would break that session.
        if (!pnode->fMasternode || IsCurrentMixingPeer(pnode)) continue;
        LogPrintf("Closing Masternode connection: peer=%d, addr=%s\n", pnode->nId, pnode->peerAddr.ToString());
        // Only sets the request flag; the connection is not torn down in this loop, so pnode
        // remains usable for the rest of it.
        pnode->fDisconnectRequested = true;
    }
    CConnman::ReleaseNodeList(nodes);
}
