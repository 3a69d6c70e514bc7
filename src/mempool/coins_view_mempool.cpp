/*
 * Looks a coin up among the pool's transactions first and in the backing view second, so that
 * unconfirmed outputs can be found like confirmed ones.
 */
#include "mempool/coins_view_mempool.h"

#include "chain/consensus_limits.h"
#include "mempool/txmempool.h"

CCoinsViewMemPool::CCoinsViewMemPool(CCoinsView* baseIn, const CTxMemPool& poolIn)
    : CCoinsViewBacked(baseIn), pool(poolIn)
{
}

bool CCoinsViewMemPool::GetCoin(const COutPoint& outpoint, Coin& coin) const
{
    // A local object, so the output read below does not depend on the pool still holding the
    // transaction.
    CTransaction tx;
    if (pool.LookupTransaction(outpoint.hash, tx)) {
        if (outpoint.n >= tx.vout.size()) return false;
        coin = Coin(tx.vout[outpoint.n], MEMPOOL_HEIGHT, false);
        return true;
    }
    return base->GetCoin(outpoint, coin);
}
