/*
 * Works out a pool entry's derived figures once, at construction, and keeps its package totals in
 * step afterwards. An entry starts as a package of one, with its own size and fee. Relatives
 * coming or going reach it through AdjustDescendantTotals and changes of its own delta through
 * SetFeeDelta. FlagDirty ends the first path by setting the count to 0, while the second keeps
 * working.
 */
#include "mempool/txmempool_entry.h"

#include "primitives/memusage.h"

#include <cassert>

size_t TransactionHeapUsage(const CTransaction& tx)
{
    size_t nUsage = VectorUsage(tx.vin) + VectorUsage(tx.vout);
    for (const CTxIn& txin : tx.vin) nUsage += InlineVectorUsage(txin.scriptSig);
    for (const CTxOut& txout : tx.vout) nUsage += InlineVectorUsage(txout.scriptPubKey);
    return nUsage;
}

// The initialisers read members set before them, so tx must stay declared ahead of the sizes and
// nTxSize ahead of nModSize.
CTxMemPoolEntry::CTxMemPoolEntry(const CTransaction& txIn, CAmount nFeeIn, int64_t nTimeIn, double entryPriorityIn,
                                 unsigned int entryHeightIn, bool poolHasNoInputsOf, CAmount inChainInputValueIn,
                                 bool spendsCoinbaseIn, unsigned int sigOpCountIn, LockPoints lp)
    : tx(txIn),
      nFee(nFeeIn),
      nTxSize(tx.GetTotalSize()),
      nModSize(tx.CalculateModifiedSize(static_cast<unsigned int>(nTxSize))),
      nUsageSize(TransactionHeapUsage(tx)),
      nTime(nTimeIn),
      entryPriority(entryPriorityIn),
      entryHeight(entryHeightIn),
      hadNoDependencies(poolHasNoInputsOf),
      inChainInputValue(inChainInputValueIn),
      spendsCoinbase(spendsCoinbaseIn),
      sigOpCount(sigOpCountIn),
      lockPoints(lp),
      nCountWithDescendants(1),
      nSizeWithDescendants(nTxSize),
      nModFeesWithDescendants(nFee)
{
    // Outputs of 90 and a fee of 10 mean that inputs worth 100 went in, so at most 100 can come
    // from the chain.
    const CAmount nValueIn = tx.GetValueOut() + nFee;
    assert(inChainInputValue <= nValueIn);
}

double CTxMemPoolEntry::GetPriority(unsigned int currentHeight) const
{
    const int64_t nBlocks = static_cast<int64_t>(currentHeight) - static_cast<int64_t>(entryHeight);
    const double dResult = entryPriority + static_cast<double>(inChainInputValue) * nBlocks / nModSize;
    return dResult < 0 ? 0 : dResult;
}

void CTxMemPoolEntry::AdjustDescendantTotals(int64_t modifySize, CAmount modifyFee, int64_t modifyCount)
{
    if (IsDirty()) return;
    nSizeWithDescendants += modifySize;
    // The field is unsigned: taking 300 from 250 wraps around, and reads as -50 here.
    assert(int64_t(nSizeWithDescendants) > 0);
    nModFeesWithDescendants += modifyFee;
    nCountWithDescendants += modifyCount;
    assert(int64_t(nCountWithDescendants) > 0);
}

void CTxMemPoolEntry::SetFeeDelta(int64_t newFeeDelta)
{
    // Only the difference is added: going from 100 to 150 adds 50.
    nModFeesWithDescendants += newFeeDelta - feeDelta;
    feeDelta = newFeeDelta;
}

void CTxMemPoolEntry::FlagDirty()
{
    nCountWithDescendants = 0;
    nSizeWithDescendants = nTxSize;
    nModFeesWithDescendants = GetModifiedFee();
}
