// The votes of one governance object, newest first, with an index by vote hash (the object keeps
// only the vote in force of each masternode and signal). The index is never stored or copied:
// copies and reads rebuild it, dropping the older of two votes with one hash. No lock: the
// object's callers hold theirs.
//
// Stored form: the vote count (int32), then the votes as a compact-size count and each vote, front
// to back. The stored count is recomputed on reading.
#ifndef ZORVANE_GOVERNANCE_VOTE_FILE_H
#define ZORVANE_GOVERNANCE_VOTE_FILE_H

#include "governance/governance_vote.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <vector>

class CGovernanceVoteFile
{
public:
    CGovernanceVoteFile() = default;
    CGovernanceVoteFile(const CGovernanceVoteFile& other);
    CGovernanceVoteFile& operator=(const CGovernanceVoteFile& other);

    // Puts the vote in front and points its hash there; no duplicate test (callers ask
    // ContainsVote first).
    void AddVote(const CGovernanceVote& vote);
    bool ContainsVote(const uint256& hash) const;
    // False, voteRet untouched, for an unknown hash.
    bool FindVote(const uint256& hash, CGovernanceVote& voteRet) const;
    // Newest first.
    std::vector<CGovernanceVote> ListVotes() const;
    // Calls f for each vote, newest first; f changes nothing its hash covers.
    void ForEachVote(const std::function<void(CGovernanceVote&)>& f);
    void RemoveVotesOfMasternode(const COutPoint& outpointMasternode);
    // The masternode's votes on the signal go.
    void RemoveVotesOfMasternodeSignal(const COutPoint& outpointMasternode, int32_t nSignal);
    // Of each masternode's votes on one signal only the newest stays.
    void RemoveSupersededVotes();
    // Removes every vote fRemove picks; the others keep their order. No rebuild follows.
    void RemoveVotes(const std::function<bool(const CGovernanceVote&)>& fRemove);
    // Reindexes the list and recounts it; of two votes with one hash the newer stays.
    void RebuildIndex();
    int GetVoteCount() const { return nVoteCount; }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, nVoteCount);
        WriteCompactSize(s, listVotes.size());
        for (const CGovernanceVote& vote : listVotes) ::Serialize(s, vote);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, nVoteCount);
        const uint64_t nSize = ReadCompactSize(s);
        std::list<CGovernanceVote> listRead;
        for (uint64_t i = 0; i < nSize; i++) {
            CGovernanceVote vote;
            ::Unserialize(s, vote);
            listRead.push_back(vote);
        }
        listVotes.swap(listRead);
        RebuildIndex();
    }

private:
    int32_t nVoteCount = 0;
    std::list<CGovernanceVote> listVotes;
    std::map<uint256, std::list<CGovernanceVote>::iterator> mapVoteIndex;
};

#endif // ZORVANE_GOVERNANCE_VOTE_FILE_H
