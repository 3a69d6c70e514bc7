// The tally of one block height's payment votes: each candidate payee with the hashes of the votes
// naming it, payees in the order of their first vote and hashes in arrival order. One
// process-wide lock, cs_vecPayees, guards the payee lists of every height; it comes after the
// payment store's locks.
#ifndef ZORVANE_MASTERNODE_MASTERNODE_BLOCK_PAYEES_H
#define ZORVANE_MASTERNODE_MASTERNODE_BLOCK_PAYEES_H

#include "primitives/script.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"
#include "util/sync.h"

#include <cstdint>
#include <string>
#include <vector>

class CMasternodePaymentVote;
class CTransaction;

// Votes a payee needs before a coinbase must pay it; a height whose votes reach
// PAYMENT_VOTE_AVERAGE in sum is not asked for again.
inline constexpr int PAYMENT_VOTES_REQUIRED = 6;
inline constexpr int PAYMENT_VOTE_AVERAGE = 8;

extern CCriticalSection cs_vecPayees;

class CMasternodeBlockPayee
{
public:
    CScript payee;
    std::vector<uint256> vecVoteIds;

    CMasternodeBlockPayee() = default;
    CMasternodeBlockPayee(const CScript& payeeIn, const uint256& hashVote) : payee(payeeIn), vecVoteIds{hashVote} {}

    int GetVoteCount() const { return static_cast<int>(vecVoteIds.size()); }

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(payee, vecVoteIds);
    }
};

class CMasternodeBlockPayees
{
public:
    int32_t nBlockHeight = 0;
    std::vector<CMasternodeBlockPayee> vecPayees;

    CMasternodeBlockPayees() = default;
    explicit CMasternodeBlockPayees(int nBlockHeightIn) : nBlockHeight(nBlockHeightIn) {}

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(nBlockHeight, vecPayees);
    }

    // Counts the vote for its payee (a new payee goes last). Takes cs_vecPayees.
    void AddVote(const CMasternodePaymentVote& vote);
    // The payee with the most votes; ties go to the one voted for first. False, logged, without
    // payees. Takes cs_vecPayees.
    bool GetBestPayee(CScript& payeeRet) const;
    // Some payee with this script has at least nVotesRequired votes. Takes cs_vecPayees.
    bool HasPayeeWithVotes(const CScript& payeeIn, int nVotesRequired) const;
    // Whether the height needs more votes: no payee reaches PAYMENT_VOTES_REQUIRED and their sum
    // stays below PAYMENT_VOTE_AVERAGE. Takes cs_vecPayees.
    bool HasTooFewVotes() const;
    // The coinbase pays a payee of PAYMENT_VOTES_REQUIRED or more votes exactly its share; true
    // when no payee has that many. Takes cs_vecPayees.
    bool IsTransactionValid(const CTransaction& txNew) const;
    // "Unknown" without payees, else "<address>:<votes>" per payee joined by ", ". Takes
    // cs_vecPayees.
    std::string DescribeRequiredPayees() const;
};

#endif // ZORVANE_MASTERNODE_MASTERNODE_BLOCK_PAYEES_H
