// A SwiftLock lock request ("sx", inventory type 4): a transaction whose sender asks the
// masternodes to lock its inputs to it. It carries no field of its own; its id, copies and wire
// form are the transaction's. Also the thresholds of the lock protocol, fixed for every network
// but the keep-lock depth (a chain parameter).
#ifndef ZORVANE_MASTERNODE_SWIFTLOCK_REQUEST_H
#define ZORVANE_MASTERNODE_SWIFTLOCK_REQUEST_H

#include "primitives/transaction.h"
#include "util/amount.h"

#include <cstdint>

// Votes an input needs before it is ready.
inline constexpr int SWIFTLOCK_VOTES_NEEDED = 6;
// Only masternodes ranked 1 to this may vote on an input.
inline constexpr int SWIFTLOCK_VOTER_RANKS = 10;
// Confirmations every input of a request must have.
inline constexpr int SWIFTLOCK_CONFIRMATIONS_REQUIRED = 5;
// A candidate or vote older than this (seconds) is timed out.
inline constexpr int64_t SWIFTLOCK_LOCK_TIMEOUT_SECONDS = 15;
// A vote older than this whose transaction is not locked has failed.
inline constexpr int64_t SWIFTLOCK_FAILED_TIMEOUT_SECONDS = 60;
// The least fee of a request, and the least fee per input.
inline constexpr CAmount SWIFTLOCK_MIN_FEE = 10000;
// More inputs than this are logged as a warning, not refused.
inline constexpr size_t SWIFTLOCK_WARN_INPUTS = 100;
// Voters are ranked on the block this far above the locked coin's height.
inline constexpr int SWIFTLOCK_RANK_HEIGHT_OFFSET = 4;
// The lowest protocol ranked as a voter and relayed votes.
inline constexpr int SWIFTLOCK_MIN_PROTOCOL = 70208;

class CTxLockRequest : public CTransaction
{
public:
    // The empty request: the default transaction.
    CTxLockRequest() = default;
    explicit CTxLockRequest(const CTransaction& tx) : CTransaction(tx) {}
    explicit CTxLockRequest(const CMutableTransaction& mtx) : CTransaction(mtx) {}

    // The hash is that of the default transaction: a candidate made from votes alone holds it.
    bool IsEmpty() const;
    // Whether the transaction may be locked: it has outputs, is final, spends only chain coins
    // of at least SWIFTLOCK_CONFIRMATIONS_REQUIRED confirmations worth no more than the
    // SPORK_5_SWIFTLOCK_MAX_VALUE, and pays at least RequiredFee. A refusal is logged in the
    // "swiftlock" category (no outputs: not at all). Takes cs_main.
    bool IsValid() const;
    // The larger of SWIFTLOCK_MIN_FEE and SWIFTLOCK_MIN_FEE per input.
    CAmount RequiredFee() const;
    // SWIFTLOCK_VOTER_RANKS votes per input.
    int MaxSignatureCount() const;
};

#endif // ZORVANE_MASTERNODE_SWIFTLOCK_REQUEST_H
