/*
 * Keeps votes in a linked list and finds them by hash through a map of list iterators. Such
 * iterators stay valid while other votes come and go, so adding and removing only touch the entry
 * concerned. Each change also keeps nVoteCount equal to the list's length.
 */
#include "governance/vote_file.h"

#include <set>
#include <utility>

// Copied iterators would still point into the other object's list, so the index is built anew from
// the copied votes.
CGovernanceVoteFile::CGovernanceVoteFile(const CGovernanceVoteFile& other)
    : nVoteCount(other.nVoteCount), listVotes(other.listVotes)
{
    RebuildIndex();
}

CGovernanceVoteFile& CGovernanceVoteFile::operator=(const CGovernanceVoteFile& other)
{
    if (this == &other) return *this;
    nVoteCount = other.nVoteCount;
    listVotes = other.listVotes;
    RebuildIndex();
    return *this;
}

void CGovernanceVoteFile::AddVote(const CGovernanceVote& vote)
{
    listVotes.push_front(vote);
    mapVoteIndex[vote.GetHash()] = listVotes.begin();
    ++nVoteCount;
}

bool CGovernanceVoteFile::ContainsVote(const uint256& hash) const
{
    return mapVoteIndex.count(hash) != 0;
}

bool CGovernanceVoteFile::FindVote(const uint256& hash, CGovernanceVote& voteRet) const
{
    const auto it = mapVoteIndex.find(hash);
    if (it == mapVoteIndex.end()) return false;
    voteRet = *it->second;
    return true;
}

std::vector<CGovernanceVote> CGovernanceVoteFile::ListVotes() const
{
    return std::vector<CGovernanceVote>(listVotes.begin(), listVotes.end());
}

void CGovernanceVoteFile::ForEachVote(const std::function<void(CGovernanceVote&)>& f)
{
    // A changed hash would leave the vote indexed under its old one, where RemoveVotes would no
    // longer find the entry.
    for (CGovernanceVote& vote : listVotes) f(vote);
}

void CGovernanceVoteFile::RemoveVotesOfMasternode(const COutPoint& outpointMasternode)
{
    RemoveVotes([&](const CGovernanceVote& vote) { return vote.GetMasternodeOutpoint() == outpointMasternode; });
}

void CGovernanceVoteFile::RemoveVotesOfMasternodeSignal(const COutPoint& outpointMasternode, int32_t nSignal)
{
    RemoveVotes([&](const CGovernanceVote& vote) {
        return vote.GetSignal() == nSignal && vote.GetMasternodeOutpoint() == outpointMasternode;
    });
}

void CGovernanceVoteFile::RemoveSupersededVotes()
{
    // The list is newest first: the first vote met of a masternode and signal is its newest.
    std::set<std::pair<COutPoint, int32_t>> setSeen;
    RemoveVotes([&](const CGovernanceVote& vote) {
        // emplace reports false for a pair already seen, which marks the vote for removal. This
        // relies on RemoveVotes asking once per vote, front to back.
        return !setSeen.emplace(vote.GetMasternodeOutpoint(), vote.GetSignal()).second;
    });
}

void CGovernanceVoteFile::RemoveVotes(const std::function<bool(const CGovernanceVote&)>& fRemove)
{
    for (auto it = listVotes.begin(); it != listVotes.end();) {
        if (fRemove(*it)) {
            --nVoteCount;
            const auto itIndex = mapVoteIndex.find(it->GetHash());
            // The index may point at a newer vote of the same hash, which stays indexed.
            if (itIndex != mapVoteIndex.end() && itIndex->second == it) mapVoteIndex.erase(itIndex);
            // The index entry goes first, since erasing the vote ends both its hash and this
            // iterator.
            it = listVotes.erase(it);
        } else {
            ++it;
        }
    }
}

void CGovernanceVoteFile::RebuildIndex()
{
    mapVoteIndex.clear();
    nVoteCount = 0;
    for (auto it = listVotes.begin(); it != listVotes.end();) {
        // emplace keeps an existing entry, so the vote nearer the front wins.
        if (mapVoteIndex.emplace(it->GetHash(), it).second) {
            ++nVoteCount;
            ++it;
        } else {
            it = listVotes.erase(it);
        }
    }
}
