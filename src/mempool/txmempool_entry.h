// One transaction of the pool with what the pool keeps beside it: fee, sizes, entry time and
// height, priority inputs, the prioritisation delta, cached lock points and the totals of its
// package (itself and its in-pool descendants).
//
// Entries inside the pool are changed only through the pool's container (CTxMemPool), so that
// every ordering stays sorted; the pool lock guards every field.
#ifndef ZORVANE_MEMPOOL_TXMEMPOOL_ENTRY_H
#define ZORVANE_MEMPOOL_TXMEMPOOL_ENTRY_H

#include "chain/sequence_locks.h"
#include "primitives/transaction.h"
#include "util/amount.h"

#include <cstddef>
#include <cstdint>

// Heap bytes held by a copy of tx: the input and output vectors' blocks and the blocks of the
// scripts too long for their inline buffer.
size_t TransactionHeapUsage(const CTransaction& tx);

class CTxMemPoolEntry
{
public:
    // inChainInputValue must not exceed the transaction's output value plus nFee (assertion
    // "inChainInputValue <= nValueIn"); GetValueOut's std::runtime_error propagates for
    // out-of-range outputs.
    CTxMemPoolEntry(const CTransaction& tx, CAmount nFee, int64_t nTime, double entryPriority,
                    unsigned int entryHeight, bool poolHasNoInputsOf, CAmount inChainInputValue,
                    bool spendsCoinbase, unsigned int sigOpCount, LockPoints lp);

    const CTransaction& GetTx() const { return tx; }
    CAmount GetFee() const { return nFee; }
    size_t GetTxSize() const { return nTxSize; }
    size_t GetModSize() const { return nModSize; }
    size_t GetUsageSize() const { return nUsageSize; }
    int64_t GetTime() const { return nTime; }
    unsigned int GetHeight() const { return entryHeight; }
    bool HadNoDependencies() const { return hadNoDependencies; }
    CAmount GetInChainInputValue() const { return inChainInputValue; }
    bool GetSpendsCoinbase() const { return spendsCoinbase; }
    unsigned int GetSigOpCount() const { return sigOpCount; }
    int64_t GetFeeDelta() const { return feeDelta; }
    CAmount GetModifiedFee() const { return nFee + feeDelta; }
    const LockPoints& GetLockPoints() const { return lockPoints; }

    uint64_t GetCountWithDescendants() const { return nCountWithDescendants; }
    uint64_t GetSizeWithDescendants() const { return nSizeWithDescendants; }
    CAmount GetModFeesWithDescendants() const { return nModFeesWithDescendants; }
    // The descendant totals could not be recomputed after a block was disconnected; they stay
    // the entry's own until it leaves the pool.
    bool IsDirty() const { return nCountWithDescendants == 0; }

    // The entry priority aged to currentHeight: inputs already in the chain gain value per block.
    // Never below 0 (a height below the entry height lowers it).
    double GetPriority(unsigned int currentHeight) const;

    // Where the entry was last placed in the descendant-score ordering: each insertion and each
    // modification gives a higher number, and among equal score and time the higher goes first.
    uint64_t GetPlacement() const { return nPlacement; }

    // The updates below are applied inside the pool container's modify.

    // Adds to the descendant totals; ignored while dirty. The size and count must stay above 0
    // read as signed numbers (assertions).
    void AdjustDescendantTotals(int64_t modifySize, CAmount modifyFee, int64_t modifyCount);
    // Replaces the prioritisation delta; the package's modified fees follow.
    void SetFeeDelta(int64_t newFeeDelta);
    // Makes the descendant totals the entry's own, for good.
    void FlagDirty();
    void SetLockPoints(const LockPoints& lp) { lockPoints = lp; }
    void SetPlacement(uint64_t n) { nPlacement = n; }

private:
    CTransaction tx;
    CAmount nFee;
    size_t nTxSize;
    size_t nModSize;
    size_t nUsageSize;
    int64_t nTime;
    double entryPriority;
    unsigned int entryHeight;
    // None of its inputs spent a pool transaction when it entered.
    bool hadNoDependencies;
    // The value of its inputs that were in the chain when it entered.
    CAmount inChainInputValue;
    bool spendsCoinbase;
    unsigned int sigOpCount;
    int64_t feeDelta = 0;
    LockPoints lockPoints;

    // The package: itself and its in-pool descendants. A count of 0 marks a dirty entry.
    uint64_t nCountWithDescendants;
    uint64_t nSizeWithDescendants;
    CAmount nModFeesWithDescendants;

    uint64_t nPlacement = 0;
};

#endif // ZORVANE_MEMPOOL_TXMEMPOOL_ENTRY_H
