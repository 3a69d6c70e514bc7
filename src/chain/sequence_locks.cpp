/*
 * Turns the relative locks of a transaction's inputs into one height and one time, and compares
 * them with a block. CalculateSequenceLocks keeps the strictest lock of each kind, and
 * EvaluateSequenceLocks tests both, so the pair can be stored and tested again while
 * TestLockPointValidity holds.
 */
#include "chain/sequence_locks.h"

#include "chain/chainstate_globals.h"
#include "chain/consensus_limits.h"
#include "primitives/transaction.h"

#include <algorithm>
#include <cassert>

std::pair<int, int64_t> CalculateSequenceLocks(const CTransaction& tx, int flags, std::vector<int>& prevHeights,
                                               const CBlockIndex& block)
{
    assert(prevHeights.size() == tx.vin.size());
    int nMinHeight = -1;
    int64_t nMinTime = -1;
    // The version is read unsigned, so versions "below zero" are subject to the rule too.
    const bool fEnforce = static_cast<uint32_t>(tx.nVersion) >= 2 && (flags & LOCKTIME_VERIFY_SEQUENCE);
    if (!fEnforce) return {nMinHeight, nMinTime};

    for (size_t i = 0; i < tx.vin.size(); i++) {
        const CTxIn& txin = tx.vin[i];
        if (txin.nSequence & CTxIn::SEQUENCE_LOCKTIME_DISABLE_FLAG) {
            // A height of 0 cannot raise a maximum taken over the entries afterwards.
            prevHeights[i] = 0;
            continue;
        }
        const int nCoinHeight = prevHeights[i];
        const uint32_t nValue = txin.nSequence & CTxIn::SEQUENCE_LOCKTIME_MASK;
        if (txin.nSequence & CTxIn::SEQUENCE_LOCKTIME_TYPE_FLAG) {
            // Time locks count from the median time past of the block before the coin's.
            const CBlockIndex* pancestor = block.GetAncestor(std::max(nCoinHeight - 1, 0));
            // A coin at height 0 or 1 is measured from block 0.
            assert(pancestor != nullptr);
            const int64_t nCoinTime = pancestor->GetMedianTimePast();
            nMinTime = std::max(nMinTime,
                                nCoinTime + (static_cast<int64_t>(nValue) << CTxIn::SEQUENCE_LOCKTIME_GRANULARITY) - 1);
        } else {
            // The pair holds the last height that is still too low, hence the - 1: a coin at 100
            // with a value of 10 gives 109, so block 110 is the first allowed.
            nMinHeight = std::max(nMinHeight, nCoinHeight + static_cast<int>(nValue) - 1);
        }
    }
    return {nMinHeight, nMinTime};
}

bool EvaluateSequenceLocks(const CBlockIndex& block, std::pair<int, int64_t> lockPair)
{
    assert(block.pprev != nullptr);
    const int64_t nBlockTime = block.pprev->GetMedianTimePast();
    // Both comparisons are strict, so -1 never holds a block back.
    return lockPair.first < block.nHeight && lockPair.second < nBlockTime;
}

bool SequenceLocks(const CTransaction& tx, int flags, std::vector<int>& prevHeights, const CBlockIndex& block)
{
    return EvaluateSequenceLocks(block, CalculateSequenceLocks(tx, flags, prevHeights, block));
}

bool TestLockPointValidity(const LockPoints& lp)
{
    return lp.maxInputBlock == nullptr || chainActive.Contains(lp.maxInputBlock);
}
