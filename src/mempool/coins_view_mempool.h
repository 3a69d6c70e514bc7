// A coins view that sees the outputs of pool transactions as coins, in front of a backing view.
#ifndef ZORVANE_MEMPOOL_COINS_VIEW_MEMPOOL_H
#define ZORVANE_MEMPOOL_COINS_VIEW_MEMPOOL_H

#include "primitives/coins.h"

class CTxMemPool;

// Outputs of pool transactions come back as coins at MEMPOOL_HEIGHT, never coinbase, even when
// another pool transaction spends them; everything else is the backing view's answer. HaveCoin
// asks the backing view only: put a CCoinsViewCache on top to see pool outputs through it.
// Both the backing view and the pool must outlive the view; each lookup takes the pool lock.
class CCoinsViewMemPool : public CCoinsViewBacked
{
public:
    CCoinsViewMemPool(CCoinsView* baseIn, const CTxMemPool& poolIn);

    // A pool transaction with the outpoint's hash answers alone: its output, or false for an
    // index past its outputs.
    bool GetCoin(const COutPoint& outpoint, Coin& coin) const override;

protected:
    const CTxMemPool& pool;
};

#endif // ZORVANE_MEMPOOL_COINS_VIEW_MEMPOOL_H
