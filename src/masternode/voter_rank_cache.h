// The ranks of the masternode list on the blocks that SwiftLock ranks its voters on, each ranking
// made once per block and list: ranking the whole list for every vote that comes would let any
// peer have the node do it once for each copy it sends. A ranking is kept for the active block at
// its height and the list's revision and made anew when either changed; the owner forgets them
// all at each new tip. Not thread-safe: its owner's lock guards it.
#ifndef ZORVANE_MASTERNODE_VOTER_RANK_CACHE_H
#define ZORVANE_MASTERNODE_VOTER_RANK_CACHE_H

#include "primitives/transaction.h"
#include "serialize/uint256.h"

#include <cstddef>
#include <cstdint>
#include <map>

class CMasternodeMan;

class CVoterRankCache
{
public:
    // Rankings of this many heights at most are kept; the lowest height goes first.
    static constexpr size_t MAX_RANKINGS = 16;

    // The rank (from 1) of the outpoint among the entries of the list of at least nMinProtocol
    // for the active block at nBlockHeight. False and -1 while the list is not synced, for a
    // height without an active block and for an outpoint not ranked (as
    // CMasternodeMan::GetMasternodeRank, without its log line). Takes cs_main briefly, then the
    // list's cs when a ranking is made.
    bool GetRank(const CMasternodeMan& list, const COutPoint& outpoint, int nBlockHeight, int nMinProtocol,
                 int& nRankRet);
    void Clear() { mapRankings.clear(); }
    size_t Size() const { return mapRankings.size(); }
    // How many rankings were made since construction.
    uint64_t RankingsMade() const { return nRankingsMade; }

private:
    struct Ranking {
        uint256 blockHash;
        uint64_t nListRevision = 0;
        int nMinProtocol = 0;
        std::map<COutPoint, int> mapRanks;
    };
    std::map<int, Ranking> mapRankings; // by height
    uint64_t nRankingsMade = 0;
};

#endif // ZORVANE_MASTERNODE_VOTER_RANK_CACHE_H
