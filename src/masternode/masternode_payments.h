// The payment store: every payment vote received or made ("mnw"), the tally of payees per block
// height, and the window of heights kept (StorageLimit behind the cached tip, PAYMENT_VOTE_FUTURE
// ahead). It answers "mnget" and "mnw", votes as the local masternode on each new tip, asks peers
// for heights short of votes, and gives the payees the coinbase rules and the miner read.
// One instance: masternodePayments.
//
// Locks, in this order after cs_main and the masternode list's cs: cs_mapMasternodeBlocks (the
// tallies), cs_mapMasternodePaymentVotes (the votes and mapLastVoteHeight), then cs_vecPayees
// (every tally's payee list). mapMissedVotes changes only under both store locks.
// nCachedBlockHeight is atomic and read without locks.
#ifndef ZORVANE_MASTERNODE_MASTERNODE_PAYMENTS_H
#define ZORVANE_MASTERNODE_MASTERNODE_PAYMENTS_H

#include "masternode/masternode_block_payees.h"
#include "masternode/masternode_payment_vote.h"
#include "primitives/transaction.h"
#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "util/amount.h"
#include "util/sync.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

class CBlockIndex;
class CConnman;
class CMasternodeInfo;
class CNode;
struct CMutableTransaction;

// On a new tip at height t the local masternode votes for t + PAYMENT_VOTE_LEAD (and the votes of
// the height before are listed); received votes reach up to PAYMENT_VOTE_FUTURE above the cached
// height; a masternode that is the best payee of one of the next PAYMENT_SCHEDULE_WINDOW heights
// waits its turn.
inline constexpr int PAYMENT_VOTE_LEAD = 10;
inline constexpr int PAYMENT_VOTE_FUTURE = 20;
inline constexpr int PAYMENT_SCHEDULE_WINDOW = 8;
// Blocks kept per listed masternode, and the fewest kept.
inline constexpr float PAYMENT_STORAGE_COEFFICIENT = 1.25f;
inline constexpr int PAYMENT_MIN_BLOCKS_TO_STORE = 5000;
// The most items one "getdata" of SyncLowDataPaymentBlocks carries.
inline constexpr size_t PAYMENT_GETDATA_MAX_ITEMS = 50000;
// The fulfilled-request name of an answered "mnget".
inline constexpr const char* PAYMENT_SYNC_REQUEST = "mnget";
// Ban score of a repeated "mnget".
inline constexpr int PAYMENT_SYNC_REPEAT_SCORE = 20;

class CMasternodePayments
{
public:
    mutable CCriticalSection cs_mapMasternodeBlocks;
    mutable CCriticalSection cs_mapMasternodePaymentVotes;

    std::atomic<int> nCachedBlockHeight{0};
    std::map<uint256, CMasternodePaymentVote> mapMasternodePaymentVotes; // cs_mapMasternodePaymentVotes
    std::map<int, CMasternodeBlockPayees> mapMasternodeBlocks;          // cs_mapMasternodeBlocks
    std::map<COutPoint, int> mapLastVoteHeight;                          // cs_mapMasternodePaymentVotes
    std::map<COutPoint, int> mapMissedVotes;                             // both

    CMasternodePayments() = default;
    CMasternodePayments(const CMasternodePayments&) = delete;
    CMasternodePayments& operator=(const CMasternodePayments&) = delete;

    // The persisted payload: the votes, then the tallies (the other maps and the cached height
    // are not kept). Reading replaces both maps; a short payload throws the stream's error.
    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        LOCK2(cs_mapMasternodeBlocks, cs_mapMasternodePaymentVotes);
        if (ser_action.ForRead()) {
            mapMasternodePaymentVotes.clear();
            mapMasternodeBlocks.clear();
        }
        READWRITE(mapMasternodePaymentVotes, mapMasternodeBlocks);
    }

    // Empties the votes and the tallies; the rest stays. Takes both store locks.
    void Clear();
    // "Votes: <n>, Blocks: <n>".
    std::string ToString() const;

    // Heights kept behind the cached tip: the list's entries times 1.25 (single precision,
    // truncated), at least 5000. Without a lock.
    int StorageLimit() const;
    static int StorageLimitFor(size_t nEntries);
    // More tallied heights than the limit and more votes than the limit times the average.
    bool HasEnoughData() const;
    // A verified vote with the hash is stored. Takes cs_mapMasternodePaymentVotes.
    bool HasSignedVote(const uint256& hashIn) const;
    // Any vote with the hash is stored, verified or not (an unverified one comes only from a
    // cache file written before votes were kept after their checks alone).
    bool HasVerifiedOrSeenVote(const uint256& hashIn) const;
    bool HasPayeesForHeight(int nBlockHeight) const;
    // The one-vote-per-height rule: false when the voter's last recorded height is this one; else
    // records it. Called for a received vote only once its signature checked. Takes
    // cs_mapMasternodePaymentVotes.
    bool MayVoteAt(const COutPoint& outpoint, int nBlockHeight);
    // Stores a vote and counts it; false when the block at height - 101 is not active or the
    // vote is counted already. Takes cs_main briefly, then both store locks.
    bool AddPaymentVote(const CMasternodePaymentVote& vote);
    // The entry is the best payee of a height from the cached one to PAYMENT_SCHEDULE_WINDOW
    // above, nNotBlockHeight left out. Takes cs_mapMasternodeBlocks.
    bool IsPayeeScheduled(const CMasternodeInfo& mnInfo, int nNotBlockHeight) const;
    // Whether the vote's height lies in the window kept around the cached height (logged when
    // not).
    bool IsVoteInRange(int nBlockHeight) const;

    // "mnget" and "mnw"; every other command, and everything in lite mode, is ignored. A vote is
    // kept, counted and relayed only after every check; a refused one leaves nothing behind, so a
    // later copy (another signature under the same hash) is checked in full.
    // Message-handler thread; a cut payload throws the stream's error.
    void ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman);
    // Queues the verified votes of the next 20 heights for the peer and closes with "ssc".
    void Sync(CNode* pnode, CConnman& connman) const;
    // Asks the peer ("getdata" of type 8) for the heights within the limit that have no tally or
    // too few votes. Takes cs_main, then cs_mapMasternodeBlocks.
    void SyncLowDataPaymentBlocks(CNode* pnode, CConnman& connman) const;
    // Drops the votes (and their heights' tallies) more than the limit below the cached height;
    // nothing before the chain is synced.
    void CheckAndRemove();
    // After a file load, once the active chain is the one the votes are for: drops the votes and
    // the tallies of heights intake would refuse: outside the window around the active tip, or
    // without a block to rank the voters at. Takes cs_main, then both store locks.
    void DropLoadedVotesIntakeRefuses();
    // A new tip (nothing for null): the cached height, the listing of t + 9, the local vote for
    // t + 10 (relayed when connman is given).
    void UpdatedBlockTip(const CBlockIndex* pindexNew, CConnman* connman);
    // The local masternode's vote for the height; false, logged, when it may not or cannot vote.
    bool ProcessBlock(int nBlockHeight, CConnman* connman);
    // The debug listing of which expected voters voted for the height.
    void CheckPreviousBlockVotes(int nPrevBlockHeight);

    // The best-voted payee of the height; false without a tally. Takes cs_mapMasternodeBlocks.
    bool GetBlockPayeeScript(int nBlockHeight, CScript& payeeRet) const;
    // The coinbase against the height's tally (true without one). Takes cs_mapMasternodeBlocks.
    bool IsCoinbaseValid(const CTransaction& txNew, int nBlockHeight) const;
    // The tally's DescribeRequiredPayees, "Unknown" without one. Takes cs_mapMasternodeBlocks.
    std::string DescribeRequiredPayments(int nBlockHeight) const;
    // Pays the voted (else the queue's) masternode its share out of output 0 and appends it;
    // without a payee the coinbase stays whole and txoutMasternodeRet null.
    void FillBlockPayee(CMutableTransaction& txNew, int nBlockHeight, CAmount blockReward,
                        CTxOut& txoutMasternodeRet) const;

    // The wire form of a verified vote. Takes cs_mapMasternodePaymentVotes.
    bool CopySignedVote(const uint256& hashIn, CDataStream& payload) const;
    // The verified votes of the height, payees and hashes in order; false without a tally.
    bool CopyBlockVotes(int nBlockHeight, std::vector<CDataStream>& votes) const;

private:
    void ProcessSyncRequest(CNode* pfrom, CDataStream& vRecv, CConnman& connman);
    void ProcessVote(CNode* pfrom, CDataStream& vRecv, CConnman& connman);
    // Requires cs_mapMasternodePaymentVotes.
    bool HasSignedVoteLocked(const uint256& hashIn) const;
};

extern CMasternodePayments masternodePayments;

#endif // ZORVANE_MASTERNODE_MASTERNODE_PAYMENTS_H
