// Where a wallet transaction stands in the chain, the pool and the peers' requests.
#include "wallet/wallet_tx.h"

#include "chain/chainstate_globals.h"
#include "chain/consensus_limits.h"
#include "mempool/txmempool.h"
#include "p2p/swiftlock_hooks.h"
#include "wallet/swiftlock_depth.h"
#include "wallet/wallet.h"

#include <algorithm>

namespace {
// SwiftLock credits a locked transaction only while it has at most this many confirmations.
constexpr int SWIFTLOCK_CREDIT_MAX_DEPTH = 5;
} // namespace

// Depth stays 0 and pindexRet null when the block hash is unset, unknown or off the active chain.
int CWalletTx::GetDepthInMainChain(const CBlockIndex*& pindexRet, bool fSwiftLock) const
{
    pindexRet = nullptr;
    int nDepth = 0;
    if (!IsBlockHashUnset()) {
        const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, hashInBlock);
        if (pindex != nullptr && chainActive.Contains(pindex)) {
            pindexRet = pindex;
            // The containing block counts itself: with the tip at 100 and the block at 98, the
            // depth is 3.
            nDepth = chainActive.Height() - pindex->nHeight + 1;
            if (nPosInBlock == -1) nDepth = -nDepth;
        }
    }
    // The limit is inclusive: depth 5 can still gain the bonus, 6 cannot. The hooks are asked
    // last, only when the other tests pass.
    if (fSwiftLock && nDepth <= SWIFTLOCK_CREDIT_MAX_DEPTH &&
        GetSwiftLockHooks()->IsTransactionLocked(GetHash())) {
        nDepth += GetSwiftLockDepth();
    }
    return nDepth;
}

int CWalletTx::GetDepthInMainChain(bool fSwiftLock) const
{
    const CBlockIndex* pindex;
    return GetDepthInMainChain(pindex, fSwiftLock);
}

int CWalletTx::GetBlocksToMaturity() const
{
    if (!IsCoinBase()) return 0;
    // Reaches 0 at a depth of COINBASE_MATURITY + 1, and the clamp keeps deeper ones there.
    return std::max(0, (COINBASE_MATURITY + 1) - GetDepthInMainChain());
}

bool CWalletTx::InMempool() const { return mempool.HasTransaction(GetHash()); }

int CWalletTx::GetRequestCount() const
{
    if (pwallet == nullptr) return -1;
    // Inventory and ResetRequestCount change the map under this lock, and the reference below
    // reads it in place.
    LOCK(pwallet->cs_wallet);
    const std::map<uint256, int>& mapRequestCounts = pwallet->mapRequestCounts;
    const auto countOf = [&mapRequestCounts](const uint256& hash, int nUntracked) {
        const auto it = mapRequestCounts.find(hash);
        return it == mapRequestCounts.end() ? nUntracked : it->second;
    };

    // A coinbase is judged by its block's counter; -1 means nothing is tracked.
    if (IsCoinBase()) return IsBlockHashUnset() ? -1 : countOf(hashInBlock, -1);
    const int nRequests = countOf(GetHash(), -1);
    // Nobody asked for the transaction itself, but it is in a block, so that block's counter
    // answers instead, or 1 if the block is untracked.
    if (nRequests == 0 && !IsBlockHashUnset()) return countOf(hashInBlock, 1);
    return nRequests;
}
