// What the peer logic asks of SwiftLock: taking a lock request ("sx") a peer sent as a lock
// candidate, remembering whether the pool accepted or refused its transaction, the local
// masternode's vote, the votes it serves to peers, and (for the wallet) whether a transaction is
// locked. A lock request is a transaction with no further fields. The accepted requests that relay
// and "getdata" serve are found through the connection manager's lookup (FindTxLockRequest).
//
// The defaults are those of a node without a masternode layer: no request can become a lock
// candidate (every "sx" is refused), nothing is remembered, no vote is cast or known, no
// transaction is locked, no lock was completed and no transaction has a candidate. The masternode layer installs its own at start-up, before the network
// threads run.
#ifndef ZORVANE_P2P_SWIFTLOCK_HOOKS_H
#define ZORVANE_P2P_SWIFTLOCK_HOOKS_H

#include "serialize/streams.h"
#include "serialize/uint256.h"

#include <memory>

class CConnman;
class CTransaction;

class CSwiftLockHooks
{
public:
    virtual ~CSwiftLockHooks() = default;

    // Makes (or completes) the lock candidate of the request; false when none could be made. Takes
    // cs_main and SwiftLock's lock: the caller holds neither.
    virtual bool ProcessTxLockRequest(const CTransaction& request, CConnman& connman);
    // The pool accepted, or refused, the request's transaction. The caller holds cs_main.
    virtual void StoreAcceptedRequest(const CTransaction& request);
    virtual void StoreRejectedRequest(const CTransaction& request);
    // The pool refused the request's transaction for another reason than a conflict: its
    // candidate goes, unless the pool holds the transaction or its lock is complete. The caller
    // holds cs_main.
    virtual void DropRefusedRequest(const uint256& txHash);
    // The local masternode votes on the candidate of the transaction. The caller holds cs_main.
    virtual void VoteForTxid(const uint256& txHash, CConnman& connman);
    // Appends the wire form of the vote with the hash to payload; false when it is unknown.
    virtual bool CopyLockVote(const uint256& voteHash, CDataStream& payload) const;
    // Every input of the transaction is locked to it (SwiftLock on and its spork active). The
    // wallet asks with cs_main held.
    virtual bool IsTransactionLocked(const uint256& txHash) const;
    // For the graphical wallet: the completed locks of the wallet's transactions; the votes of
    // the transaction's candidate (-1 without one, -2 under a chain warning, -3 while SwiftLock
    // is off); whether its candidate timed out before it was complete.
    virtual int CountCompletedLocks() const;
    virtual int CountLockSignatures(const uint256& txHash) const;
    virtual bool IsLockCandidateTimedOut(const uint256& txHash) const;
};

// Installs SwiftLock's implementation; null brings back the defaults. Thread-safe, but meant for
// start-up and tests.
void SetSwiftLockHooks(std::shared_ptr<CSwiftLockHooks> hooks);
// The installed implementation (or the defaults). Any thread.
std::shared_ptr<CSwiftLockHooks> GetSwiftLockHooks();

#endif // ZORVANE_P2P_SWIFTLOCK_HOOKS_H
