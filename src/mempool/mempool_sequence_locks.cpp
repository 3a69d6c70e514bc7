/*
 * Gets the (height, time) pair that a transaction's inputs impose and tests it against a temporary
 * index for the block after the tip. The pair comes either from the caller's lock points or from
 * the input heights, and in the second case the lock points are refilled for later calls. The
 * short overload supplies the global chain, coins and pool.
 */
#include "mempool/mempool_sequence_locks.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chain/consensus_limits.h"
#include "mempool/coins_view_mempool.h"
#include "mempool/txmempool.h"
#include "primitives/transaction.h"
#include "util/log.h"

#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

bool CheckSequenceLocks(const CTransaction& tx, int flags, LockPoints* lp, bool useExistingLockPoints,
                        const CChain& chain, CCoinsView& coinsTip, const CTxMemPool& pool)
{
    CBlockIndex* tip = chain.Tip();
    assert(tip != nullptr);
    // The next block: only its parent and height matter to the evaluation.
    CBlockIndex index;
    index.pprev = tip;
    index.nHeight = tip->nHeight + 1;

    std::pair<int, int64_t> lockPair;
    if (useExistingLockPoints) {
        assert(lp != nullptr);
        // Nothing here tests whether maxInputBlock is still on the chain; the caller must know
        // that before reusing the points.
        lockPair = {lp->height, lp->time};
    } else {
        const CCoinsViewMemPool viewMemPool(&coinsTip, pool);
        std::vector<int> prevheights(tx.vin.size());
        for (size_t i = 0; i < tx.vin.size(); i++) {
            Coin coin;
            if (!viewMemPool.GetCoin(tx.vin[i].prevout, coin)) {
                return LogError("%s: Missing input", "CheckSequenceLocks");
            }
            // With the tip at 500, a coin from the pool counts as height 501 and a confirmed one
            // keeps its own height.
            prevheights[i] = coin.nHeight == MEMPOOL_HEIGHT ? tip->nHeight + 1 : static_cast<int>(coin.nHeight);
        }
        lockPair = CalculateSequenceLocks(tx, flags, prevheights, index);
        if (lp != nullptr) {
            lp->height = lockPair.first;
            lp->time = lockPair.second;
            // Pool inputs count at the next block's height; the cached points stay valid while
            // the highest block that holds a confirmed input stays on the chain.
            int maxInputHeight = 0;
            for (const int height : prevheights) {
                // For heights 480 and 501 over a tip at 500 the maximum is 480; 501 is above the
                // tip, so no ancestor exists there.
                if (height != tip->nHeight + 1) maxInputHeight = std::max(maxInputHeight, height);
            }
            lp->maxInputBlock = tip->GetAncestor(maxInputHeight);
        }
    }
    return EvaluateSequenceLocks(index, lockPair);
}

bool CheckSequenceLocks(const CTransaction& tx, int flags, LockPoints* lp, bool useExistingLockPoints)
{
    assert(pcoinsTip != nullptr);
    return CheckSequenceLocks(tx, flags, lp, useExistingLockPoints, chainActive, *pcoinsTip, mempool);
}
