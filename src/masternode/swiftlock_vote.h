// One masternode's vote to lock one input of one transaction ("txlvote", inventory type 5).
//
// Wire form: txHash (32 bytes), outpoint (32 + uint32), outpointVoter (32 + uint32), then the
// signature as a compact size and its bytes. The height and the creation time stay in memory. The
// hash covers the first 104 bytes; the signature is the voter's masternode key over the text of
// txHash followed by the outpoint's short text.
#ifndef ZORVANE_MASTERNODE_SWIFTLOCK_VOTE_H
#define ZORVANE_MASTERNODE_SWIFTLOCK_VOTE_H

#include "primitives/transaction.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <string>
#include <vector>

class CConnman;
class CNode;

class CTxLockVote
{
public:
    uint256 txHash;
    COutPoint outpoint;
    // The voting masternode's collateral.
    COutPoint outpointVoter;
    std::vector<unsigned char> vchSig;
    // Height of the block holding txHash; -1 while unconfirmed.
    int nHeightConfirmed = -1;
    // Local time (seconds) the vote was built or received.
    int64_t nCreateTime;

    // Null hashes and outpoints, created now.
    CTxLockVote();
    CTxLockVote(const uint256& txHashIn, const COutPoint& outpointIn, const COutPoint& outpointVoterIn);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(txHash, outpoint, outpointVoter, vchSig);
    }

    uint256 GetHash() const;
    // What the signature signs.
    std::string SignedText() const;

    // Signs as the local masternode and checks the result against its public key; false (logged)
    // when either fails.
    bool Sign();
    // The signature verifies under the listed voter's masternode key; false (logged) for an
    // unknown voter or a bad signature. Takes the list's cs.
    bool CheckSignature() const;
    // Voter listed (else it is asked of pnode, when given), the locked coin unspent, the voter
    // ranked within SWIFTLOCK_VOTER_RANKS on the block SWIFTLOCK_RANK_HEIGHT_OFFSET above the
    // coin among masternodes of SWIFTLOCK_MIN_PROTOCOL, and the signature good. Refusals are
    // logged. Takes cs_main and the list's cs.
    bool IsValid(CNode* pnode, CConnman& connman) const;
    // Announces the vote to every peer of SWIFTLOCK_MIN_PROTOCOL or later.
    void Relay(CConnman& connman) const;

    // Confirmed, and more than the chain's keep-lock depth below nHeight.
    bool IsExpired(int nHeight) const;
    // Older than SWIFTLOCK_LOCK_TIMEOUT_SECONDS.
    bool IsTimedOut() const;
    // Older than SWIFTLOCK_FAILED_TIMEOUT_SECONDS while its transaction is not locked (asks the
    // lock manager, whose lock it takes).
    bool IsFailed() const;
    void SetConfirmedHeight(int nHeight) { nHeightConfirmed = nHeight; }
};

// nHeightConfirmed set and more than the keep-lock depth below nHeight: shared by votes and
// candidates.
bool IsConfirmationExpired(int nHeightConfirmed, int nHeight);

#endif // ZORVANE_MASTERNODE_SWIFTLOCK_VOTE_H
