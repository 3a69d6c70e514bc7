/*
 * Answers rank queries from a small map of rankings by height, and ranks the whole list only when
 * the stored ranking does not fit the query. A miss makes a new ranking, stores it and then takes
 * the same final lookup as a hit.
 */
#include "masternode/voter_rank_cache.h"

#include "masternode/masternode_man.h"
#include "masternode/masternode_sync_view.h"
#include "validation/chainstate_queries.h"

#include <vector>

bool CVoterRankCache::GetRank(const CMasternodeMan& list, const COutPoint& outpoint, int nBlockHeight,
                              int nMinProtocol, int& nRankRet)
{
    nRankRet = -1;
    if (!IsMasternodeListSynced()) return false;
    uint256 blockHash;
    if (nBlockHeight < 0 || !GetBlockHash(blockHash, nBlockHeight)) return false;
    auto it = mapRankings.find(nBlockHeight);
    // The height alone does not identify a ranking: a reorganisation changes the block hash, and
    // the list or the protocol limit can change under the same block.
    if (it == mapRankings.end() || it->second.blockHash != blockHash || it->second.nMinProtocol != nMinProtocol ||
        it->second.nListRevision != list.ListRevision()) {
        Ranking ranking;
        ranking.blockHash = blockHash;
        ranking.nMinProtocol = nMinProtocol;
        std::vector<COutPoint> vecRanked;
        list.RankOutpoints(blockHash, nMinProtocol, vecRanked, ranking.nListRevision);
        nRankingsMade++;
        for (size_t i = 0; i < vecRanked.size(); i++) ranking.mapRanks.emplace(vecRanked[i], static_cast<int>(i + 1));
        // Only a new height makes the map grow, so replacing a stale ranking evicts nothing.
        if (it == mapRankings.end() && mapRankings.size() >= MAX_RANKINGS) mapRankings.erase(mapRankings.begin());
        it = mapRankings.insert_or_assign(nBlockHeight, std::move(ranking)).first;
    }
    const auto itRank = it->second.mapRanks.find(outpoint);
    if (itRank == it->second.mapRanks.end()) return false;
    nRankRet = itRank->second;
    return true;
}
