/*
 * Sorts pool entries for eviction and for mining. Eviction order asks GetScore for each entry's
 * fee and size pair and compares the two pairs; mining order uses the entry's own modified fee and
 * size only.
 */
#include "mempool/mempool_orderings.h"

void CompareTxMemPoolEntryByDescendantScore::GetScore(const CTxMemPoolEntry& entry, double& fee, double& size)
{
    const double dOwn = static_cast<double>(entry.GetModifiedFee()) * entry.GetSizeWithDescendants();
    const double dPackage = static_cast<double>(entry.GetModFeesWithDescendants()) * entry.GetTxSize();
    // Own fee 1000 over size 200, package 5000 over 500: 5000 x 200 beats 1000 x 500, so the pair
    // is (5000, 500).
    if (dPackage > dOwn) {
        fee = static_cast<double>(entry.GetModFeesWithDescendants());
        size = static_cast<double>(entry.GetSizeWithDescendants());
    } else {
        fee = static_cast<double>(entry.GetModifiedFee());
        size = static_cast<double>(entry.GetTxSize());
    }
}

bool CompareTxMemPoolEntryByDescendantScore::operator()(const CTxMemPoolEntry& a, const CTxMemPoolEntry& b) const
{
    double feeA, sizeA, feeB, sizeB;
    GetScore(a, feeA, sizeA);
    GetScore(b, feeB, sizeB);
    const double f1 = feeA * sizeB;
    const double f2 = sizeA * feeB;
    if (f1 == f2) {
        if (a.GetTime() != b.GetTime()) return a.GetTime() > b.GetTime();
        return a.GetPlacement() > b.GetPlacement();
    }
    return f1 < f2;
}

bool CompareTxMemPoolEntryByScore::operator()(const CTxMemPoolEntry& a, const CTxMemPoolEntry& b) const
{
    const double f1 = static_cast<double>(a.GetModifiedFee()) * b.GetTxSize();
    const double f2 = static_cast<double>(b.GetModifiedFee()) * a.GetTxSize();
    // The mining index is unique, so two transactions of equal rate must still differ here or the
    // second could not be inserted.
    if (f1 == f2) return b.GetTx().GetHash() < a.GetTx().GetHash();
    return f1 > f2;
}
